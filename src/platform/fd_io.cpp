#include "platform/fd_io.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace vozor::platform {

Fd::~Fd() {
    if (fd >= 0) {
        ::close(fd);
    }
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

std::expected<void, int> Fd::close() {
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(std::exchange(fd, -1)) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

std::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::unexpected(n < 0 ? errno : EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, int> read_all_at(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::unexpected(n < 0 ? errno : EIO);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

std::expected<std::string, int> read_all_at(int fd, std::size_t size, std::uint64_t offset) {
    std::string out(size, '\0');
    if (auto read = read_all_at(fd, out.data(), size, offset); !read) {
        return std::unexpected(read.error());
    }
    return out;
}

}  // namespace vozor::platform
