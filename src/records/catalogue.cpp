/*
 * Describes three JSON records as key tables and connects them to the shared record reader. Each
 * RecordTraits specialisation pairs a table with a match from key to table position and a
 * read_field that stores the value for that position in its member. The read_into overloads hand a
 * record to read_record, and the public readers go through read_value for single records, lists
 * and optional forms. The specialisations have to stand before the code that uses them, since a
 * template may not be specialised after it has been instantiated.
 */
#include "records/catalogue.h"

#include "records/record_reading.h"

namespace vozor {
namespace records_internal {

// Short names for the tables below. R goes with members held as plain values, O with those held in
// std::optional; a change to one calls for a change to the other.
constexpr auto R = Presence::required;
constexpr auto O = Presence::optional;

template <>
struct RecordTraits<CategoryDto> {
    static constexpr std::string_view name = "CategoryDto";
    static constexpr std::array<FieldInfo, 2> fields{{
        {"id", R},
        {"name", R},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, CategoryDto& r) {
        // Every index but 0 lands in `name`, so -1 from match() must not be passed on to here.
        return index == 0 ? read_into(c, r.id) : read_into(c, r.name);
    }
};

template <>
struct RecordTraits<FileResourceDto> {
    static constexpr std::string_view name = "FileResourceDto";
    static constexpr std::array<FieldInfo, 6> fields{{
        {"id", R},
        {"title", R},
        {"description", O},
        {"fileName", R},
        {"size", O},
        {"organizationName", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, FileResourceDto& r) {
        // The case numbers are positions in `fields`, and nothing checks that the two agree:
        // "fileName" is the fourth entry, so index 3 must fill file_name. A key inserted further
        // up shifts all the cases after it.
        switch (index) {
            case 0:
                return read_into(c, r.id);
            case 1:
                return read_into(c, r.title);
            case 2:
                return read_into(c, r.description);
            case 3:
                return read_into(c, r.file_name);
            case 4:
                return read_into(c, r.size);
            // Index 5, "organizationName". A key added at the end of the table would also arrive
            // here until it gets a case of its own.
            default:
                return read_into(c, r.organization_name);
        }
    }
};

template <>
struct RecordTraits<PortalInfo> {
    static constexpr std::string_view name = "PortalInfo";
    static constexpr std::array<FieldInfo, 4> fields{{
        {"organizationName", O},
        {"attachmentMaxFileSizeMb", O},
        {"attachmentAllowedExtensions", O},
        {"attachmentMaxCount", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, PortalInfo& r) {
        switch (index) {
            case 0:
                return read_into(c, r.organization_name);
            case 1:
                return read_into(c, r.attachment_max_file_size_mb);
            case 2:
                return read_into(c, r.attachment_allowed_extensions);
            default:
                return read_into(c, r.attachment_max_count);
        }
    }
};

// These overloads give a whole record the same read_into form as a single field.
bool read_into(JsonCursor& c, CategoryDto& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, FileResourceDto& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, PortalInfo& out) {
    return read_record(c, out);
}

}  // namespace records_internal

using records_internal::read_value;

// Gives callers outside the traits the table position itself: "title" is 1 and "fileName" is 3, so
// reordering the table changes these results too.
int match_file_resource_dto_field(std::string_view key) noexcept {
    return records_internal::RecordTraits<FileResourceDto>::match(key);
}
int match_portal_info_field(std::string_view key) noexcept {
    return records_internal::RecordTraits<PortalInfo>::match(key);
}

ReadResult<CategoryDto> read_category_dto(JsonCursor& c) {
    return read_value<CategoryDto>(c);
}
ReadResult<std::vector<CategoryDto>> read_category_dto_list(JsonCursor& c) {
    return read_value<std::vector<CategoryDto>>(c);
}
ReadResult<std::optional<std::vector<CategoryDto>>> read_optional_category_dto_list(JsonCursor& c) {
    return read_value<std::optional<std::vector<CategoryDto>>>(c);
}
ReadResult<FileResourceDto> read_file_resource_dto(JsonCursor& c) {
    return read_value<FileResourceDto>(c);
}
ReadResult<std::vector<FileResourceDto>> read_file_resource_dto_list(JsonCursor& c) {
    return read_value<std::vector<FileResourceDto>>(c);
}
ReadResult<std::optional<std::vector<FileResourceDto>>> read_optional_file_resource_dto_list(
    JsonCursor& c) {
    return read_value<std::optional<std::vector<FileResourceDto>>>(c);
}
ReadResult<PortalInfo> read_portal_info(JsonCursor& c) {
    return read_value<PortalInfo>(c);
}
ReadResult<std::optional<PortalInfo>> read_optional_portal_info(JsonCursor& c) {
    return read_value<std::optional<PortalInfo>>(c);
}

// The header declares these instantiations extern, so other sources rely on the definitions made
// here. A type declared there but dropped from this list can fail at link time, not when its user
// is compiled.
template ReadResult<std::vector<CategoryDto>> read_body<std::vector<CategoryDto>>(
    std::string_view text);
template ReadResult<std::vector<FileResourceDto>> read_body<std::vector<FileResourceDto>>(
    std::string_view text);
template ReadResult<PortalInfo> read_body<PortalInfo>(std::string_view text);

template ReadResult<CategoryDto> read_body<CategoryDto>(std::string_view text);
template ReadResult<FileResourceDto> read_body<FileResourceDto>(std::string_view text);

}  // namespace vozor
