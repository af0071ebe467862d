#pragma once

// Whole-file writes that a reader never sees half done and a crash never leaves torn.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace vozor::platform {

// Writes `bytes` to a fresh temporary file in the folder of `path` (created with mode 0600),
// syncs it, gives it `mode`, renames it over `path` and syncs the folder. The folder must
// exist. False on any failure; the old file (or none) is then left in place.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Creates `dir` (and missing parents) and gives `dir` itself `mode`. False when it cannot be
// created or is not a folder. Nothing else is checked: not its owner, not a link on the way,
// not who may write above it (open_private_folder in private_folder.h checks those).
bool create_dir_with_mode(const std::filesystem::path& dir, mode_t mode = 0700);

}  // namespace vozor::platform
