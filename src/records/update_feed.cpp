/*
 * Reads the update feed and its history entries from JSON. Two RecordTraits specialisations map
 * keys to positions and positions to members, and the public functions pass through read_value to
 * them. The feed nests the history entries, so both record types must be readable for a feed to be
 * read.
 */
#include "records/update_feed.h"

#include "records/record_reading.h"

namespace vozor {
namespace records_internal {

constexpr auto R = Presence::required;
constexpr auto D = Presence::defaulted;

// With two rows a single test is enough: index 0 is version and any other index goes to notes. A
// third row would need a switch.
template <>
struct RecordTraits<UpdateHistoryEntry> {
    static constexpr std::string_view name = "UpdateHistoryEntry";
    static constexpr std::array<FieldInfo, 2> fields{{
        {"version", R},
        {"notes", R},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, UpdateHistoryEntry& r) {
        return index == 0 ? read_into(c, r.version) : read_into(c, r.notes);
    }
};

template <>
struct RecordTraits<UpdateFeed> {
    static constexpr std::string_view name = "UpdateFeed";
    // The four D rows fill std::optional members, so code that uses sha256, size, notes or history
    // must first test that a value is there.
    static constexpr std::array<FieldInfo, 6> fields{{
        {"version", R},
        {"url", R},
        {"sha256", D},
        {"size", D},
        {"notes", D},
        {"history", D},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, UpdateFeed& r) {
        switch (index) {
            case 0:
                return read_into(c, r.version);
            case 1:
                return read_into(c, r.url);
            case 2:
                return read_into(c, r.sha256);
            case 3:
                return read_into(c, r.size);
            case 4:
                return read_into(c, r.notes);
            // Position 5, a list of UpdateHistoryEntry. An index without a case also ends here, so
            // -1 from match must not be passed in.
            default:
                return read_into(c, r.history);
        }
    }
};

bool read_into(JsonCursor& c, UpdateHistoryEntry& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, UpdateFeed& out) {
    return read_record(c, out);
}

}  // namespace records_internal

using records_internal::read_value;

int match_update_feed_field(std::string_view key) noexcept {
    return records_internal::RecordTraits<UpdateFeed>::match(key);
}

ReadResult<UpdateFeed> read_update_feed(JsonCursor& c) {
    return read_value<UpdateFeed>(c);
}
ReadResult<UpdateHistoryEntry> read_update_history_entry(JsonCursor& c) {
    return read_value<UpdateHistoryEntry>(c);
}
ReadResult<std::vector<UpdateHistoryEntry>> read_update_history_entry_list(JsonCursor& c) {
    return read_value<std::vector<UpdateHistoryEntry>>(c);
}
// Has the same type as the history member of UpdateFeed, where an empty optional and an empty list
// are different values.
ReadResult<std::optional<std::vector<UpdateHistoryEntry>>> read_optional_update_history_entry_list(
    JsonCursor& c) {
    return read_value<std::optional<std::vector<UpdateHistoryEntry>>>(c);
}

// Matches the extern template declarations in update_feed.h; both sides must name the same types.
template ReadResult<UpdateFeed> read_body<UpdateFeed>(std::string_view text);

template ReadResult<UpdateHistoryEntry> read_body<UpdateHistoryEntry>(std::string_view text);

}  // namespace vozor
