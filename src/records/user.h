#pragma once

// The portal's user record and the sign-in and password-recovery replies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_reader.h"

namespace vozor {

struct UserDto {
    std::int64_t id = 0;
    std::string username;
    std::optional<std::string> display_name;
    std::optional<std::string> email;
    std::optional<std::string> role;
    std::vector<std::string> roles;

    bool operator==(const UserDto&) const = default;
};

struct AuthResponse {
    std::string access_token;
    std::string refresh_token;
    UserDto user;

    bool operator==(const AuthResponse&) const = default;
};

struct ForgotPasswordResponse {
    std::optional<std::string> message;
    std::optional<std::string> email;

    bool operator==(const ForgotPasswordResponse&) const = default;
};

// Key position in the record's table, or -1 for any other key.
int match_user_dto_field(std::string_view key) noexcept;

ReadResult<UserDto> read_user_dto(JsonCursor& c);
ReadResult<std::optional<UserDto>> read_optional_user_dto(JsonCursor& c);
ReadResult<std::vector<UserDto>> read_user_dto_list(JsonCursor& c);
ReadResult<std::optional<std::vector<UserDto>>> read_optional_user_dto_list(JsonCursor& c);
ReadResult<AuthResponse> read_auth_response(JsonCursor& c);
ReadResult<std::optional<AuthResponse>> read_optional_auth_response(JsonCursor& c);
ReadResult<ForgotPasswordResponse> read_forgot_password_response(JsonCursor& c);
ReadResult<std::optional<ForgotPasswordResponse>> read_optional_forgot_password_response(
    JsonCursor& c);

// Compact JSON text of the user (all six keys in table order, null for absent texts); reads
// back with read_body<UserDto> to an equal record. Never fails.
std::string user_to_json(const UserDto& user);

// Independent copy of a user for the session.
UserDto clone_session_user(const UserDto& user);

extern template ReadResult<UserDto> read_body<UserDto>(std::string_view text);
extern template ReadResult<std::vector<UserDto>> read_body<std::vector<UserDto>>(
    std::string_view text);
extern template ReadResult<AuthResponse> read_body<AuthResponse>(std::string_view text);
// An object that carries none of the record's keys but some envelope key (other than
// "message") fails here, so that the caller goes on to read it as ApiEnvelope.
extern template ReadResult<ForgotPasswordResponse> read_body<ForgotPasswordResponse>(
    std::string_view text);

}  // namespace vozor
