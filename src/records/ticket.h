/*
 * Defines the ticket records as plain value types and declares the functions that fill them from
 * JSON. TicketDetail contains comments, attachments and watchers, and a comment can carry its own
 * TechnicalInfo, so copying a detail copies the whole tree. Members that may have no value are
 * std::optional, while the plain ones have defaults. Code that holds a cursor uses the read
 * functions, and code that holds a text uses read_body.
 */
#pragma once

// Ticket records: the list summary, the full ticket and its comments, files and client facts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_reader.h"
#include "records/user.h"

namespace vozor {

// A new member needs a row and a case in RecordTraits<TicketSummary>, otherwise the readers never
// fill it.
struct TicketSummary {
    std::int64_t id = 0;
    std::string subject;
    std::string status;
    std::string priority;
    std::optional<std::string> description;
    // Times are kept as text and not parsed here, so comparing two of them compares characters,
    // not moments.
    std::optional<std::string> created_at;
    std::optional<std::string> due_at;
    std::optional<UserDto> assignee;
    // Has three states: empty, false and true. Testing the optional itself tells only whether a
    // value is present; a present false still tests as true.
    std::optional<bool> has_unread;
    std::optional<UserDto> requester;

    // Compares member by member, and an empty optional differs from one that holds an empty text.
    // The default works only while UserDto can be compared too.
    bool operator==(const TicketSummary&) const = default;
};

// Client facts that the portal stored with a ticket or a comment.
struct TechnicalInfo {
    std::optional<std::string> client_type;
    std::optional<std::string> external_ip;
    std::optional<std::string> local_ip;
    std::optional<std::string> hostname;
    std::optional<std::string> windows_user;
    std::optional<std::string> browser;
    std::optional<std::string> user_agent;

    bool operator==(const TechnicalInfo&) const = default;
};

struct AttachmentDto {
    std::int64_t id = 0;
    std::string file_name;
    std::optional<std::int64_t> size;

    bool operator==(const AttachmentDto&) const = default;
};

struct CommentDto {
    std::int64_t id = 0;
    std::string body;
    std::optional<std::string> created_at;
    std::optional<UserDto> author;
    // A comment built in code counts as not internal until this is set.
    bool is_internal = false;
    std::optional<TechnicalInfo> technical_info;

    bool operator==(const CommentDto&) const = default;
};

struct TicketDetail {
    std::int64_t id = 0;
    std::string subject;
    // Plain text here but optional in TicketSummary, so copying from a summary must handle the
    // empty case.
    std::string description;
    std::string status;
    std::int64_t status_id = 0;
    std::optional<std::string> category;
    std::optional<std::int64_t> category_id;
    std::string priority;
    std::optional<std::string> source;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> due_at;
    std::optional<UserDto> requester;
    std::optional<std::string> requester_organization;
    std::optional<UserDto> assignee;
    std::optional<TechnicalInfo> technical_info;
    // Equality of the lists depends on order: comments 1, 2 and comments 2, 1 make two details
    // unequal.
    std::vector<CommentDto> comments;
    std::vector<AttachmentDto> attachments;
    std::vector<UserDto> watchers;

    bool operator==(const TicketDetail&) const = default;
};

// Key position in the record's table, or -1 for any other key.
int match_ticket_summary_field(std::string_view key) noexcept;
int match_ticket_detail_field(std::string_view key) noexcept;
int match_comment_dto_field(std::string_view key) noexcept;
int match_attachment_dto_field(std::string_view key) noexcept;
int match_technical_info_field(std::string_view key) noexcept;

// The caller owns the cursor and passes it by reference; the record comes back inside the
// ReadResult.
ReadResult<TicketSummary> read_ticket_summary(JsonCursor& c);
ReadResult<std::vector<TicketSummary>> read_ticket_summary_list(JsonCursor& c);
ReadResult<std::optional<std::vector<TicketSummary>>> read_optional_ticket_summary_list(
    JsonCursor& c);
ReadResult<TicketDetail> read_ticket_detail(JsonCursor& c);
ReadResult<std::optional<TicketDetail>> read_optional_ticket_detail(JsonCursor& c);
ReadResult<CommentDto> read_comment_dto(JsonCursor& c);
ReadResult<std::optional<CommentDto>> read_optional_comment_dto(JsonCursor& c);
ReadResult<std::vector<CommentDto>> read_comment_dto_list(JsonCursor& c);
ReadResult<AttachmentDto> read_attachment_dto(JsonCursor& c);
ReadResult<TechnicalInfo> read_technical_info(JsonCursor& c);
ReadResult<std::optional<TechnicalInfo>> read_optional_technical_info(JsonCursor& c);

// Stops including files from instantiating read_body for these types; ticket.cpp holds the
// matching definitions. A type added here needs one there as well.
extern template ReadResult<TicketSummary> read_body<TicketSummary>(std::string_view text);
extern template ReadResult<TechnicalInfo> read_body<TechnicalInfo>(std::string_view text);
extern template ReadResult<AttachmentDto> read_body<AttachmentDto>(std::string_view text);
extern template ReadResult<std::vector<TicketSummary>> read_body<std::vector<TicketSummary>>(
    std::string_view text);
extern template ReadResult<TicketDetail> read_body<TicketDetail>(std::string_view text);
extern template ReadResult<CommentDto> read_body<CommentDto>(std::string_view text);

}  // namespace vozor
