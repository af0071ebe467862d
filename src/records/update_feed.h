#pragma once

// The update server's feed of the latest release and its history.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_reader.h"

namespace vozor {

struct UpdateHistoryEntry {
    std::string version;
    std::string notes;

    bool operator==(const UpdateHistoryEntry&) const = default;
};

struct UpdateFeed {
    std::string version;
    std::string url;
    std::optional<std::string> sha256;
    std::optional<std::uint64_t> size;
    std::optional<std::string> notes;
    std::optional<std::vector<UpdateHistoryEntry>> history;

    bool operator==(const UpdateFeed&) const = default;
};

// Key position in the record's table, or -1 for any other key.
int match_update_feed_field(std::string_view key) noexcept;

ReadResult<UpdateFeed> read_update_feed(JsonCursor& c);
ReadResult<UpdateHistoryEntry> read_update_history_entry(JsonCursor& c);
ReadResult<std::vector<UpdateHistoryEntry>> read_update_history_entry_list(JsonCursor& c);
ReadResult<std::optional<std::vector<UpdateHistoryEntry>>> read_optional_update_history_entry_list(
    JsonCursor& c);

extern template ReadResult<UpdateHistoryEntry> read_body<UpdateHistoryEntry>(std::string_view text);
// The feed text must come without a byte-order mark.
extern template ReadResult<UpdateFeed> read_body<UpdateFeed>(std::string_view text);

}  // namespace vozor
