#pragma once

// Russian texts for the portal's failures: by error code, by message, by HTTP status, and from
// an error body. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/http_client.h"

namespace vozor {

std::string status_error_text(std::uint16_t status, bool authorised);

// From the body of a failed answer; none when the body is unreadable or blank.
std::optional<std::string> response_error_text(const http::Response& response, bool authorised);
// The same from body text already decoded.
std::optional<std::string> error_body_text(std::string_view body, bool authorised);
// The portal's error code that the text of a failed answer comes from: its `code` (or that of
// its `errors`), trimmed, or a message that is one of the codes translate_server_error knows.
// None when the body names no code.
std::optional<std::string> response_error_code(const http::Response& response);

std::string error_code_text(std::string_view code);
std::string error_message_text(std::string_view message, bool authorised);

// Exact, case-sensitive lookup of one of the portal's error codes.
std::optional<std::string> translate_server_error(std::string_view code);

// Where the address of a transfer came from: what the user is told to check when the server's
// name is not found.
enum class AddressSource : std::uint8_t {
    update_server_setting,  // the settings field "Сервер обновлений:"
    update_feed,            // the update feed, which the user cannot change
};

// Why a request got no answer, or its answer broke off, by the transfer's code (NoAnswer's
// or Response's curl_code): a phrase without a final period, to follow a heading and a colon.
std::string transfer_failure_text(int curl_code, AddressSource source);

}  // namespace vozor
