#pragma once

// Unpacking of a ZIP update package into the payload folder. The archive's directory is read
// by us (zip_directory.h); libarchive's reader gives the data, and we write it: every entry
// becomes a regular file (mode 0644) or a folder (0755) under the target, whatever its stored
// mode, and what its mode says goes with the item for the install. Before anything is
// written the whole package is checked: one directory that both readers see alike, entry by
// entry, and nothing but files and folders in it. Worker thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "update/zip_directory.h"

namespace vozor::update {

struct PayloadItem {
    std::filesystem::path path;  // below the target
    bool folder = false;
    EntryMode mode = EntryMode::unspecified;

    bool operator==(const PayloadItem&) const = default;
};

// Unpacks every entry of `archive` under `target` (which must exist) and returns what was
// written, each path once: a later entry with the same path replaces the earlier one. A
// package the checks refuse writes nothing; on a later failure (an entry that cannot be
// read, or data short of or past its declared size) what was written stays. The error is the
// user's text ("Ошибка распаковки: …" and the like) and names the entry it stopped at.
std::expected<std::vector<PayloadItem>, std::string> extract_update_archive(
    const std::filesystem::path& archive, const std::filesystem::path& target,
    ExtractLimits limits = {});

}  // namespace vozor::update
