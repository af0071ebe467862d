/*
 * Reads user, sign-in and forgotten-password records from JSON, and writes a user back to JSON.
 * Reading goes from the public functions through read_value and read_body to the RecordTraits
 * tables, where a key's position selects the member. Writing does not use the tables: user_to_json
 * spells out the keys itself, so the two directions must be kept in step by hand.
 */
#include "records/user.h"

#include "records/record_reading.h"

namespace vozor {
namespace records_internal {

constexpr auto R = Presence::required;
constexpr auto O = Presence::optional;
constexpr auto D = Presence::defaulted;

// Row order and case numbers must agree: "email" is row 3 and case 3 fills email. The sixth row,
// "roles", has no case number and falls to default.
template <>
struct RecordTraits<UserDto> {
    static constexpr std::string_view name = "UserDto";
    static constexpr std::array<FieldInfo, 6> fields{{
        {"id", R},
        {"username", R},
        {"displayName", O},
        {"email", O},
        {"role", O},
        {"roles", D},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, UserDto& r) {
        switch (index) {
            case 0:
                return read_into(c, r.id);
            case 1:
                return read_into(c, r.username);
            case 2:
                return read_into(c, r.display_name);
            case 3:
                return read_into(c, r.email);
            case 4:
                return read_into(c, r.role);
            default:
                return read_into(c, r.roles);
        }
    }
};

// No row is optional here: both tokens and the user are marked as required.
template <>
struct RecordTraits<AuthResponse> {
    static constexpr std::string_view name = "AuthResponse";
    static constexpr std::array<FieldInfo, 3> fields{{
        {"accessToken", R},
        {"refreshToken", R},
        {"user", R},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, AuthResponse& r) {
        switch (index) {
            case 0:
                return read_into(c, r.access_token);
            case 1:
                return read_into(c, r.refresh_token);
            default:
                return read_into(c, r.user);
        }
    }
};

// Neither key is required, so a caller must be ready for a response that holds no message and no
// email.
template <>
struct RecordTraits<ForgotPasswordResponse> {
    static constexpr std::string_view name = "ForgotPasswordResponse";
    static constexpr std::array<FieldInfo, 2> fields{{
        {"message", O},
        {"email", O},
    }};
    static int match(std::string_view key) noexcept { return match_key(fields, key); }
    static bool read_field(JsonCursor& c, int index, ForgotPasswordResponse& r) {
        return index == 0 ? read_into(c, r.message) : read_into(c, r.email);
    }
};

// Lets a user be read as a member or list element of another record, as the ticket records do for
// assignee and watchers.
bool read_into(JsonCursor& c, UserDto& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, AuthResponse& out) {
    return read_record(c, out);
}
bool read_into(JsonCursor& c, ForgotPasswordResponse& out) {
    return read_record(c, out);
}

}  // namespace records_internal

using records_internal::read_value;

int match_user_dto_field(std::string_view key) noexcept {
    return records_internal::RecordTraits<UserDto>::match(key);
}

ReadResult<UserDto> read_user_dto(JsonCursor& c) {
    return read_value<UserDto>(c);
}
ReadResult<std::optional<UserDto>> read_optional_user_dto(JsonCursor& c) {
    return read_value<std::optional<UserDto>>(c);
}
ReadResult<std::vector<UserDto>> read_user_dto_list(JsonCursor& c) {
    return read_value<std::vector<UserDto>>(c);
}
// Keeps a missing list apart from an empty one, which read_user_dto_list has no way to express.
ReadResult<std::optional<std::vector<UserDto>>> read_optional_user_dto_list(JsonCursor& c) {
    return read_value<std::optional<std::vector<UserDto>>>(c);
}
ReadResult<AuthResponse> read_auth_response(JsonCursor& c) {
    return read_value<AuthResponse>(c);
}
ReadResult<std::optional<AuthResponse>> read_optional_auth_response(JsonCursor& c) {
    return read_value<std::optional<AuthResponse>>(c);
}
ReadResult<ForgotPasswordResponse> read_forgot_password_response(JsonCursor& c) {
    return read_value<ForgotPasswordResponse>(c);
}
ReadResult<std::optional<ForgotPasswordResponse>> read_optional_forgot_password_response(
    JsonCursor& c) {
    return read_value<std::optional<ForgotPasswordResponse>>(c);
}

// Writes the same six keys that RecordTraits<UserDto> lists; a key renamed in one place must be
// renamed in the other. In the dump call, -1 gives one compact line and false leaves non-ASCII
// characters unescaped. The replace handler matters because the default one throws on text that is
// not valid UTF-8.
std::string user_to_json(const UserDto& user) {
    // Both branches build a JsonValue because the conditional operator needs a common type. An
    // empty optional becomes null and its key stays in the object: a user without an email gives
    // "email":null.
    auto optional_text = [](const std::optional<std::string>& text) {
        return text ? JsonValue(*text) : JsonValue(nullptr);
    };
    JsonValue object = JsonValue::object();
    object["id"] = user.id;
    object["username"] = user.username;
    object["displayName"] = optional_text(user.display_name);
    object["email"] = optional_text(user.email);
    object["role"] = optional_text(user.role);
    object["roles"] = user.roles;
    // Texts that are not UTF-8 cannot be written as JSON; they are written with U+FFFD.
    return object.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

// Returns by value, so the caller gets its own UserDto and assigning to its members leaves the
// source unchanged.
UserDto clone_session_user(const UserDto& user) {
    return user;
}

// These make the read_body code for the user records available to the linker; a further body type
// needs its own line here if other files only see the template's declaration.
template ReadResult<UserDto> read_body<UserDto>(std::string_view text);
template ReadResult<std::vector<UserDto>> read_body<std::vector<UserDto>>(std::string_view text);
template ReadResult<AuthResponse> read_body<AuthResponse>(std::string_view text);
template ReadResult<ForgotPasswordResponse> read_body<ForgotPasswordResponse>(
    std::string_view text);

}  // namespace vozor
