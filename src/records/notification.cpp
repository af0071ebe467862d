#include "records/notification.h"

#include "records/record_reading.h"

namespace vozor {
namespace records_internal {

constexpr auto R = Presence::required;
constexpr auto O = Presence::optional;
constexpr auto D = Presence::defaulted;

template <>
struct RecordTraits<NotificationDto> {
    static constexpr std::string_view name = "NotificationDto";
    static constexpr std::array<FieldInfo, 8> fields{{
        {"id", R},
        {"title", O},
        {"message", O},
        {"isRead", R},
        {"ticketId", O},
        {"commentId", O},
        {"ticketSubject", O},
        {"createdAt", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, NotificationDto& r) {
        switch (index) {
            case 0:
                return read_into(c, r.id);
            case 1:
                return read_into(c, r.title);
            case 2:
                return read_into(c, r.message);
            case 3:
                return read_into(c, r.is_read);
            case 4:
                return read_into(c, r.ticket_id);
            case 5:
                return read_into(c, r.comment_id);
            case 6:
                return read_into(c, r.ticket_subject);
            default:
                return read_into(c, r.created_at);
        }
    }
};

template <>
struct RecordTraits<NotificationListResponse> {
    static constexpr std::string_view name = "NotificationListResponse";
    static constexpr std::array<FieldInfo, 3> fields{{
        {"count", D},
        {"notifications", D},
        {"lastId", D},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, NotificationListResponse& r) {
        switch (index) {
            case 0:
                return read_into(c, r.count);
            case 1:
                return read_into(c, r.notifications);
            default:
                return read_into(c, r.last_id);
        }
    }
};

template <>
struct RecordTraits<UnreadCountDto> {
    static constexpr std::string_view name = "UnreadCountDto";
    static constexpr std::array<FieldInfo, 1> fields{{{"count", R}}};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int, UnreadCountDto& r) { return read_into(c, r.count); }
};

bool read_into(JsonCursor& c, NotificationDto& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, NotificationListResponse& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, UnreadCountDto& out) {
    return read_record(c, out);
}

}  // namespace records_internal

using records_internal::read_value;

int match_notification_dto_field(std::string_view key) noexcept {
    return records_internal::RecordTraits<NotificationDto>::match(key);
}

ReadResult<NotificationDto> read_notification_dto(JsonCursor& c) {
    return read_value<NotificationDto>(c);
}
ReadResult<std::vector<NotificationDto>> read_notification_dto_list(JsonCursor& c) {
    return read_value<std::vector<NotificationDto>>(c);
}
ReadResult<NotificationListResponse> read_notification_list_response(JsonCursor& c) {
    return read_value<NotificationListResponse>(c);
}
ReadResult<std::optional<NotificationListResponse>> read_optional_notification_list_response(
    JsonCursor& c) {
    return read_value<std::optional<NotificationListResponse>>(c);
}
ReadResult<UnreadCountDto> read_unread_count_dto(JsonCursor& c) {
    return read_value<UnreadCountDto>(c);
}
ReadResult<std::optional<UnreadCountDto>> read_optional_unread_count_dto(JsonCursor& c) {
    return read_value<std::optional<UnreadCountDto>>(c);
}

std::vector<std::int64_t> unread_notification_ids_for_ticket(
    std::vector<NotificationDto> notifications, std::int64_t ticket_id) {
    std::vector<std::int64_t> ids;
    for (const NotificationDto& n : notifications) {
        if (!n.is_read && n.ticket_id == ticket_id) {
            ids.push_back(n.id);
        }
    }
    return ids;
}

template ReadResult<NotificationListResponse> read_body<NotificationListResponse>(
    std::string_view text);
template ReadResult<UnreadCountDto> read_body<UnreadCountDto>(std::string_view text);

template ReadResult<NotificationDto> read_body<NotificationDto>(std::string_view text);

}  // namespace vozor
