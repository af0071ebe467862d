#include "records/profile.h"

#include "records/record_reading.h"

namespace vozor {
namespace records_internal {

constexpr auto R = Presence::required;
constexpr auto O = Presence::optional;

template <>
struct RecordTraits<ProfileDto> {
    static constexpr std::string_view name = "ProfileDto";
    static constexpr std::array<FieldInfo, 8> fields{{
        {"username", R},
        {"email", R},
        {"organizationName", R},
        {"displayName", O},
        {"phone", O},
        {"position", O},
        {"telegramChatId", O},
        {"telegramPersonalEnabled", R},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, ProfileDto& r) {
        switch (index) {
            case 0:
                return read_into(c, r.username);
            case 1:
                return read_into(c, r.email);
            case 2:
                return read_into(c, r.organization_name);
            case 3:
                return read_into(c, r.display_name);
            case 4:
                return read_into(c, r.phone);
            case 5:
                return read_into(c, r.position);
            case 6:
                return read_into(c, r.telegram_chat_id);
            default:
                return read_into(c, r.telegram_personal_enabled);
        }
    }
};

template <>
struct RecordTraits<TelegramConnectResponse> {
    static constexpr std::string_view name = "TelegramConnectResponse";
    static constexpr std::array<FieldInfo, 2> fields{{
        {"botUsername", O},
        {"connectUrl", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, TelegramConnectResponse& r) {
        return index == 0 ? read_into(c, r.bot_username) : read_into(c, r.connect_url);
    }
};

bool read_into(JsonCursor& c, ProfileDto& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, TelegramConnectResponse& out) {
    return read_record(c, out);
}

}  // namespace records_internal

using records_internal::read_value;

int match_profile_dto_field(std::string_view key) noexcept {
    return records_internal::RecordTraits<ProfileDto>::match(key);
}

ReadResult<ProfileDto> read_profile_dto(JsonCursor& c) {
    return read_value<ProfileDto>(c);
}
ReadResult<std::optional<ProfileDto>> read_optional_profile_dto(JsonCursor& c) {
    return read_value<std::optional<ProfileDto>>(c);
}
ReadResult<TelegramConnectResponse> read_telegram_connect_response(JsonCursor& c) {
    return read_value<TelegramConnectResponse>(c);
}
ReadResult<std::optional<TelegramConnectResponse>> read_optional_telegram_connect_response(
    JsonCursor& c) {
    return read_value<std::optional<TelegramConnectResponse>>(c);
}

template ReadResult<ProfileDto> read_body<ProfileDto>(std::string_view text);
template ReadResult<TelegramConnectResponse> read_body<TelegramConnectResponse>(
    std::string_view text);

}  // namespace vozor
