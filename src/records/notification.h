#pragma once

// Notification records: one notification, the list reply and the unread count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_reader.h"

namespace vozor {

struct NotificationDto {
    std::int64_t id = 0;
    std::optional<std::string> title;
    std::optional<std::string> message;
    bool is_read = false;
    std::optional<std::int64_t> ticket_id;
    std::optional<std::int64_t> comment_id;
    std::optional<std::string> ticket_subject;
    std::optional<std::string> created_at;

    bool operator==(const NotificationDto&) const = default;
};

struct NotificationListResponse {
    std::int64_t count = 0;
    std::vector<NotificationDto> notifications;
    std::int64_t last_id = 0;

    bool operator==(const NotificationListResponse&) const = default;
};

struct UnreadCountDto {
    std::int64_t count = 0;

    bool operator==(const UnreadCountDto&) const = default;
};

// Key position in the record's table, or -1 for any other key.
int match_notification_dto_field(std::string_view key) noexcept;

ReadResult<NotificationDto> read_notification_dto(JsonCursor& c);
ReadResult<std::vector<NotificationDto>> read_notification_dto_list(JsonCursor& c);
ReadResult<NotificationListResponse> read_notification_list_response(JsonCursor& c);
ReadResult<std::optional<NotificationListResponse>> read_optional_notification_list_response(
    JsonCursor& c);
ReadResult<UnreadCountDto> read_unread_count_dto(JsonCursor& c);
ReadResult<std::optional<UnreadCountDto>> read_optional_unread_count_dto(JsonCursor& c);

// Ids of the unread notifications of one ticket, in list order, repeats included.
std::vector<std::int64_t> unread_notification_ids_for_ticket(
    std::vector<NotificationDto> notifications, std::int64_t ticket_id);

extern template ReadResult<NotificationDto> read_body<NotificationDto>(std::string_view text);
// An object that carries none of the record's keys but some envelope key fails here, so that
// the caller goes on to read it as ApiEnvelope.
extern template ReadResult<NotificationListResponse> read_body<NotificationListResponse>(
    std::string_view text);
extern template ReadResult<UnreadCountDto> read_body<UnreadCountDto>(std::string_view text);

}  // namespace vozor
