#pragma once

// Internals shared by the request routine, the endpoints and the file transfers.

#include <functional>

#include <nlohmann/json.hpp>

#include "api/api_client.h"

namespace vozor::api {

inline constexpr const char* kClientName = "RurozevuDozedu";
inline constexpr const char* kNoAnswerText = "Сервер не отвечает. Проверьте подключение к сети.";
inline constexpr const char* kBadAnswerText = "Неверный ответ сервера.";

struct Call {
    ApiMethod method = ApiMethod::Get;
    std::string path;
    std::optional<JsonBody> body;
    bool authorised = false;
    bool may_refresh = false;
    // The body carries a password or a token: redirects are never followed.
    bool secret = false;
    // Builds the body anew for the retry after a refresh (sign-out sends the token current then).
    std::function<JsonBody()> retry_body;
    // Tokens of the call's own instead of the session's: the bearer token comes from here, and
    // a refresh after HTTP 401 renews these and leaves the session alone (sign-out, which
    // clears the session before it sends).
    std::shared_ptr<SessionTokens> own_tokens;
    // The server address to send to instead of the stored one (the portal an ended session
    // belongs to).
    std::optional<std::string> portal;
    // Receive the HTTP status of the answer when one came, and the portal's error code that a
    // failed answer names (response_error_code).
    int* status = nullptr;
    std::optional<std::string>* error_code = nullptr;
};

// One exchange as it went: the answer, or the failure text when none came (or the address
// was refused), with the access token that was sent.
struct Sent {
    std::expected<http::Response, std::string> answer;
    std::optional<std::string> token;
};

// Sends the request once: address, User-Agent (unless `transfer`), bearer token when
// `with_token` and one is stored, body.
Sent send_once(ApiClient& client, const Call& call, bool with_token, const char* no_answer_text,
               http::Request prepared = {});

// After HTTP 401 to a request that carried `sent_token`: refreshes the tokens unless another
// worker has done it since (then waits for it, or sees the new token). Single flight.
void refresh_after_unauthorised(ApiClient& client, const std::optional<std::string>& sent_token);

// Blocks while a refresh runs.
void wait_for_refresh(ApiClient& client);

// The typed routine with the flags of `call`.
template <class T>
ApiResult<T> perform(ApiClient& client, Call call);

ApiResult<void> perform_send(ApiClient& client, Call call);

}  // namespace vozor::api
