#pragma once

// Where an install keeps its files, and the names it derives from the offer. Plain C++.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fd_io.h"
#include "platform/private_folder.h"
#include "platform/utf8.h"

namespace vozor::update {

// $XDG_CACHE_HOME (or ~/.cache) / DuduvOdavorarClient / updates. Never the shared /tmp.
std::filesystem::path default_updates_folder();

using platform::Fd;
using platform::FolderRefused;

// The updates folder and the folder above it are real folders of this user's, with mode 0700,
// that no one else may write to; every level above passes platform::open_private_folder. Missing
// levels are made one at a time under a level already checked, so nothing is made where a link
// that fails the check leads. The error is the user's text.
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder);

// The same check of an existing updates folder, changing nothing, except that the folder above
// may also be root's and sticky (as /tmp is); gives an O_PATH descriptor.
std::expected<Fd, FolderRefused> open_updates_folder(const std::filesystem::path& folder);

// The url's last path segment (no query, no fragment), "\" and ":" replaced by "_"; "."
// and ".." become empty.
std::string download_name(std::string_view url);

// "payload-" and the version with "\", "/" and ":" replaced by "_".
std::string payload_folder_name(std::string_view version);

// The bytes as UTF-8 text: valid sequences as they are, each maximal ill-formed part (the
// longest start of a valid sequence, else one byte) read as one U+FFFD.
using platform::lossy_utf8;

// The user's text of an errno.
using platform::system_error_text;

}  // namespace vozor::update
