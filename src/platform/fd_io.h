#pragma once

// Whole reads and writes on a descriptor: interrupted and short calls are taken up again.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace vozor::platform {

// A file descriptor, closed with its holder, or earlier by close() where the caller must know
// that the close went well (on NFS or under a quota a write fails only there).
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int opened) : fd(opened) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    // Closes the descriptor now; on failure gives errno. The descriptor is released either
    // way, and never closed twice.
    std::expected<void, int> close();
};

// Writes every byte; on failure gives errno (EIO where the system wrote nothing).
std::expected<void, int> write_all(int fd, std::string_view bytes);

// Reads exactly `size` bytes at `offset` into `out`; on failure gives errno (EIO at the end
// of the file).
std::expected<void, int> read_all_at(int fd, void* out, std::size_t size, std::uint64_t offset);

// The same into a string of `size` bytes.
std::expected<std::string, int> read_all_at(int fd, std::size_t size, std::uint64_t offset);

// What an errno means, for the user, in Russian whatever the locale: a text of our own for the
// errors that the client's folders, files and processes meet (no space, quota, read-only disk,
// no access, a busy or running file, a folder not empty, another disk, a process that cannot
// start and more); any other is "системная ошибка N", followed in brackets by the system's text
// where the user's language (LC_ALL, LC_MESSAGES, LANG) has a translation of it, whatever
// locale the calling thread uses. A phrase without a final period.
std::string system_error_text(int error);

}  // namespace vozor::platform
