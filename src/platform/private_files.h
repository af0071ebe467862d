#pragma once

// A folder of the user's own for short-lived files (pasted screenshots), and
// files created in it without following links.

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/private_folder.h"

namespace vozor::platform {

// "$XDG_RUNTIME_DIR/duduvodavorar/clipboard-images", else the same under
// "$XDG_CACHE_HOME" (or "~/.cache"). Creates nothing.
std::filesystem::path clipboard_images_dir();

// Makes the folder and "duduvodavorar" above it when missing, as
// open_private_folder does with two own levels: each a real folder (not a
// link) owned by this user, given mode 0700. The refusal names the level
// that failed and why.
std::expected<void, FolderRefused> ensure_private_dir(const std::filesystem::path& dir);

// Creates a new file with mode 0600 for writing; fails with EEXIST when the
// name is taken, also by a link, which is never followed. Gives the
// descriptor, which the caller closes.
std::expected<int, std::error_code> create_private_file(const std::filesystem::path& path);

// Deletes the screenshot files ("screenshot-*.png") in the folder; links are
// removed, never followed.
void remove_screenshot_files(const std::filesystem::path& dir);

}  // namespace vozor::platform
