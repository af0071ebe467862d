/*
 * Turns JSON from a cursor or a whole text into ticket records. For a record type, a RecordTraits
 * specialisation pairs a table of keys with a switch that stores the value for a given table
 * position; read_into hands the record to read_record, and the public functions are thin wrappers
 * over the same machinery. Table order and switch order form one contract, since match returns a
 * position and read_field trusts it. The specialisations stand ahead of the wrappers and the
 * read_body instantiations, because C++ requires a specialisation to be declared before a use that
 * would instantiate it.
 */
#include "records/ticket.h"

#include "records/record_reading.h"

namespace vozor {
namespace records_internal {

// In the tables below, R goes with plain members and O with std::optional members, so a key that
// may be absent has a state of its own in the record. Changing a row's presence therefore usually
// means changing the member's type in ticket.h too. As namespace-scope constexpr variables these
// have internal linkage, so the same names in another .cpp do not clash.
constexpr auto R = Presence::required;
constexpr auto O = Presence::optional;

// A key travels through here in two steps. For "dueAt", match finds row 6, counted from zero, and
// read_field with index 6 reads the value into due_at. Inserting a row in the middle shifts the
// later positions, so the case numbers after it must shift as well.
template <>
struct RecordTraits<TicketSummary> {
    static constexpr std::string_view name = "TicketSummary";
    // The count must equal the number of rows. One row too many fails to compile, but one too few
    // compiles and leaves an entry built from an empty initialiser at the end of the table.
    static constexpr std::array<FieldInfo, 10> fields{{
        {"id", R},
        {"subject", R},
        {"status", R},
        {"priority", R},
        {"description", O},
        {"createdAt", O},
        {"dueAt", O},
        {"assignee", O},
        {"hasUnread", O},
        {"requester", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    // The overload of read_into is chosen by the member's type, so a changed type in TicketSummary
    // selects another reader here without any edit to the switch.
    static bool read_field(JsonCursor& c, int index, TicketSummary& r) {
        switch (index) {
            case 0:
                return read_into(c, r.id);
            case 1:
                return read_into(c, r.subject);
            case 2:
                return read_into(c, r.status);
            case 3:
                return read_into(c, r.priority);
            case 4:
                return read_into(c, r.description);
            case 5:
                return read_into(c, r.created_at);
            case 6:
                return read_into(c, r.due_at);
            case 7:
                return read_into(c, r.assignee);
            case 8:
                return read_into(c, r.has_unread);
            // Takes position 9, but also any number without a case, including the -1 that stands
            // for an unknown key. The caller must sort out -1 first, or the value of a foreign key
            // would be read as requester. When a row is appended, requester needs its own case 9.
            default:
                return read_into(c, r.requester);
        }
    }
};

// Every row is optional and every member is a std::optional, so a TechnicalInfo with nothing set
// is a valid value, and users must test a member before reading it.
template <>
struct RecordTraits<TechnicalInfo> {
    static constexpr std::string_view name = "TechnicalInfo";
    static constexpr std::array<FieldInfo, 7> fields{{
        {"clientType", O},
        {"externalIp", O},
        {"localIp", O},
        {"hostname", O},
        {"windowsUser", O},
        {"browser", O},
        {"userAgent", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, TechnicalInfo& r) {
        switch (index) {
            case 0:
                return read_into(c, r.client_type);
            case 1:
                return read_into(c, r.external_ip);
            case 2:
                return read_into(c, r.local_ip);
            case 3:
                return read_into(c, r.hostname);
            case 4:
                return read_into(c, r.windows_user);
            case 5:
                return read_into(c, r.browser);
            default:
                return read_into(c, r.user_agent);
        }
    }
};

// With three rows, size is position 2 and is handled by default. It is the one member here that
// can stay empty.
template <>
struct RecordTraits<AttachmentDto> {
    static constexpr std::string_view name = "AttachmentDto";
    static constexpr std::array<FieldInfo, 3> fields{{
        {"id", R},
        {"fileName", R},
        {"size", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, AttachmentDto& r) {
        switch (index) {
            case 0:
                return read_into(c, r.id);
            case 1:
                return read_into(c, r.file_name);
            default:
                return read_into(c, r.size);
        }
    }
};

// Besides plain values this record holds two nested ones, author and technicalInfo, which go
// through read_into like the rest.
template <>
struct RecordTraits<CommentDto> {
    static constexpr std::string_view name = "CommentDto";
    static constexpr std::array<FieldInfo, 6> fields{{
        {"id", R},
        {"body", R},
        {"createdAt", O},
        {"author", O},
        {"isInternal", R},
        {"technicalInfo", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, CommentDto& r) {
        switch (index) {
            case 0:
                return read_into(c, r.id);
            case 1:
                return read_into(c, r.body);
            case 2:
                return read_into(c, r.created_at);
            case 3:
                return read_into(c, r.author);
            // is_internal is a plain bool that starts as false, so the record itself cannot show
            // that the key was absent. The R in its row carries that rule; with O, a missing key
            // could not be told from a real false.
            case 4:
                return read_into(c, r.is_internal);
            default:
                return read_into(c, r.technical_info);
        }
    }
};

// Shares many keys with TicketSummary but at other positions: "priority" is 7 here and 3 there. A
// position is meaningful only together with the table it came from.
template <>
struct RecordTraits<TicketDetail> {
    static constexpr std::string_view name = "TicketDetail";
    // Rows are written two to a line and counted left to right, then down: "statusId" is 4,
    // "category" is 5 and "watchers" is 18.
    static constexpr std::array<FieldInfo, 19> fields{{
        {"id", R},          {"subject", R},
        {"description", R}, {"status", R},
        {"statusId", R},    {"category", O},
        {"categoryId", O},  {"priority", R},
        {"source", O},      {"createdAt", O},
        {"updatedAt", O},   {"dueAt", O},
        {"requester", O},   {"requesterOrganization", O},
        {"assignee", O},    {"technicalInfo", O},
        {"comments", R},    {"attachments", R},
        {"watchers", R},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, TicketDetail& r) {
        switch (index) {
            case 0:
                return read_into(c, r.id);
            case 1:
                return read_into(c, r.subject);
            case 2:
                return read_into(c, r.description);
            case 3:
                return read_into(c, r.status);
            case 4:
                return read_into(c, r.status_id);
            case 5:
                return read_into(c, r.category);
            case 6:
                return read_into(c, r.category_id);
            case 7:
                return read_into(c, r.priority);
            case 8:
                return read_into(c, r.source);
            case 9:
                return read_into(c, r.created_at);
            case 10:
                return read_into(c, r.updated_at);
            case 11:
                return read_into(c, r.due_at);
            case 12:
                return read_into(c, r.requester);
            case 13:
                return read_into(c, r.requester_organization);
            case 14:
                return read_into(c, r.assignee);
            case 15:
                return read_into(c, r.technical_info);
            // Here and in the next two positions the target is a vector of records, not a single
            // value. The vectors are not optional, so an empty list and an absent one would look
            // the same in the record; the table marks these keys as required.
            case 16:
                return read_into(c, r.comments);
            case 17:
                return read_into(c, r.attachments);
            default:
                return read_into(c, r.watchers);
        }
    }
};

// These overloads give the ticket records the same read_into form as simple values, which lets the
// switches above treat nested records and texts alike. The type of out decides which record is
// read.
bool read_into(JsonCursor& c, TicketSummary& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, TechnicalInfo& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, AttachmentDto& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, CommentDto& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, TicketDetail& out) {
    return read_record(c, out);
}

}  // namespace records_internal

using records_internal::read_value;
using records_internal::RecordTraits;

// Exposes the table lookup without reading anything, and uses the same match as the traits, so the
// answer cannot drift from the table.
int match_ticket_summary_field(std::string_view key) noexcept {
    return RecordTraits<TicketSummary>::match(key);
}
// Returns 11 for "dueAt", where match_ticket_summary_field returns 6, so the results of the two
// must not be mixed.
int match_ticket_detail_field(std::string_view key) noexcept {
    return RecordTraits<TicketDetail>::match(key);
}
int match_comment_dto_field(std::string_view key) noexcept {
    return RecordTraits<CommentDto>::match(key);
}
int match_attachment_dto_field(std::string_view key) noexcept {
    return RecordTraits<AttachmentDto>::match(key);
}
int match_technical_info_field(std::string_view key) noexcept {
    return RecordTraits<TechnicalInfo>::match(key);
}

ReadResult<TicketSummary> read_ticket_summary(JsonCursor& c) {
    return read_value<TicketSummary>(c);
}
ReadResult<std::vector<TicketSummary>> read_ticket_summary_list(JsonCursor& c) {
    return read_value<std::vector<TicketSummary>>(c);
}
// The outer optional keeps "no list" apart from "a list with no tickets"; callers must test it
// before they look at the vector.
ReadResult<std::optional<std::vector<TicketSummary>>> read_optional_ticket_summary_list(
    JsonCursor& c) {
    return read_value<std::optional<std::vector<TicketSummary>>>(c);
}
ReadResult<TicketDetail> read_ticket_detail(JsonCursor& c) {
    return read_value<TicketDetail>(c);
}
ReadResult<std::optional<TicketDetail>> read_optional_ticket_detail(JsonCursor& c) {
    return read_value<std::optional<TicketDetail>>(c);
}
ReadResult<CommentDto> read_comment_dto(JsonCursor& c) {
    return read_value<CommentDto>(c);
}
ReadResult<std::optional<CommentDto>> read_optional_comment_dto(JsonCursor& c) {
    return read_value<std::optional<CommentDto>>(c);
}
ReadResult<std::vector<CommentDto>> read_comment_dto_list(JsonCursor& c) {
    return read_value<std::vector<CommentDto>>(c);
}
ReadResult<AttachmentDto> read_attachment_dto(JsonCursor& c) {
    return read_value<AttachmentDto>(c);
}
ReadResult<TechnicalInfo> read_technical_info(JsonCursor& c) {
    return read_value<TechnicalInfo>(c);
}
ReadResult<std::optional<TechnicalInfo>> read_optional_technical_info(JsonCursor& c) {
    return read_value<std::optional<TechnicalInfo>>(c);
}

// Explicit instantiation definitions that pair with the extern template declarations in ticket.h.
// Dropping one while its declaration stays leaves users of that type with an unresolved symbol at
// link time.
template ReadResult<std::vector<TicketSummary>> read_body<std::vector<TicketSummary>>(
    std::string_view text);
template ReadResult<TicketDetail> read_body<TicketDetail>(std::string_view text);
template ReadResult<CommentDto> read_body<CommentDto>(std::string_view text);

template ReadResult<TicketSummary> read_body<TicketSummary>(std::string_view text);
template ReadResult<TechnicalInfo> read_body<TechnicalInfo>(std::string_view text);
template ReadResult<AttachmentDto> read_body<AttachmentDto>(std::string_view text);

}  // namespace vozor
