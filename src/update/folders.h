#pragma once

// Where an install keeps its files, and the names it derives from the offer. Plain C++.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/utf8.h"

namespace vozor::update {

// $XDG_CACHE_HOME (or ~/.cache) / DuduvOdavorarClient / updates. Never the shared /tmp.
std::filesystem::path default_updates_folder();

// Creates `folder` and its missing parents, and makes the last two levels private: each a
// real folder (not a link) owned by this user with mode 0700; then checks the whole path as
// open_private_folder does. The error is the system's description.
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder);

struct Fd;

// Opens the folder `folder` (absolute) one component at a time from the root, never
// through a link, and checks each level: the folder belongs to this user and no one else
// may write to it; those above belong to this user or to root, and no one else may write
// to them unless they are root's and sticky (as /tmp is). The descriptor is an O_PATH one, for
// openat and fstat. The error is the user's text; `missing` is set when a level does not
// exist.
struct FolderRefused {
    std::string text;
    bool missing = false;
};
std::expected<Fd, FolderRefused> open_private_folder(const std::filesystem::path& folder);

// The url's last path segment (no query, no fragment), "\" and ":" replaced by "_"; "."
// and ".." become empty.
std::string download_name(std::string_view url);

// "payload-" and the version with "\", "/" and ":" replaced by "_".
std::string payload_folder_name(std::string_view version);

// The bytes as UTF-8 text, each byte that is not valid UTF-8 read as U+FFFD.
using platform::lossy_utf8;

// The system's description of an error code.
std::string system_error_text(int error);

// A file descriptor, closed with its holder.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int opened) : fd(opened) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
};

}  // namespace vozor::update
