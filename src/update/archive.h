#pragma once

// Unpacking of a ZIP update package into the payload folder. Entries are read with
// libarchive's reader and written by us: every entry becomes a regular file (mode 0644) or a
// folder (0755) under the target, whatever its stored type or mode. Worker thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vozor::update {

struct ExtractLimits {
    std::uint64_t max_bytes = std::uint64_t{2} << 30;  // unpacked total
    std::size_t max_entries = 10000;
};

// The entry's path below the target: cut at the first NUL, split at "/" and "\", with a
// drive or share prefix, empty, "." and ".." components dropped. Empty when nothing is left.
std::filesystem::path sanitised_entry_path(std::string_view name);

// Unpacks every entry of `archive` under `target` (which must exist). On failure, what was
// written stays. The error is the user's text ("Ошибка распаковки: …" and the like).
std::expected<void, std::string> extract_update_archive(const std::filesystem::path& archive,
                                                        const std::filesystem::path& target,
                                                        ExtractLimits limits = {});

}  // namespace vozor::update
