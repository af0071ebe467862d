#pragma once

// The signed-in user's profile and the reply that starts the Telegram link.

#include <optional>
#include <string>
#include <string_view>

#include "records/json_reader.h"

namespace vozor {

struct ProfileDto {
    std::string username;
    std::string email;
    std::string organization_name;
    std::optional<std::string> display_name;
    std::optional<std::string> phone;
    std::optional<std::string> position;
    std::optional<std::string> telegram_chat_id;
    bool telegram_personal_enabled = false;

    bool operator==(const ProfileDto&) const = default;
};

struct TelegramConnectResponse {
    std::optional<std::string> bot_username;
    std::optional<std::string> connect_url;

    bool operator==(const TelegramConnectResponse&) const = default;
};

// Key position in the record's table, or -1 for any other key.
int match_profile_dto_field(std::string_view key) noexcept;

ReadResult<ProfileDto> read_profile_dto(JsonCursor& c);
ReadResult<std::optional<ProfileDto>> read_optional_profile_dto(JsonCursor& c);
ReadResult<TelegramConnectResponse> read_telegram_connect_response(JsonCursor& c);
ReadResult<std::optional<TelegramConnectResponse>> read_optional_telegram_connect_response(
    JsonCursor& c);

extern template ReadResult<ProfileDto> read_body<ProfileDto>(std::string_view text);
// An object that carries none of the record's keys but some envelope key fails here, so that
// the caller goes on to read it as ApiEnvelope.
extern template ReadResult<TelegramConnectResponse> read_body<TelegramConnectResponse>(
    std::string_view text);

}  // namespace vozor
