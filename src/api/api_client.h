#pragma once

// The portal client: one per process, shared by counted reference between the UI thread and
// the workers. Every function here blocks the calling worker thread until its exchanges are
// over and ends with a value or one Russian sentence ready to be shown; nothing is logged.
//
// Locks: the settings lock is held only to copy or change the settings, the session lock only
// to copy a token or to change the session; never across an exchange or any I/O. A change
// queues its store write on the store's writer before the lock goes, which keeps the writes in
// the order of the changes. Both are held only where the address and the session must agree
// (sign-in stores its tokens, the address changes, a reset), always the settings lock first.
// The refresh lock is held only between exchanges and may be held while the session lock is
// taken, never the other way round.

#include <nlohmann/json_fwd.hpp>

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/http_client.h"
#include "core/settings.h"
#include "records/records.h"

namespace vozor {

// Request bodies are JSON objects whose members go out in byte order of their keys.
using JsonBody = nlohmann::json;

using ApiMethod = http::Method;

template <class T>
using ApiResult = std::expected<T, std::string>;

// A pair of tokens taken out of the session.
struct SessionTokens {
    std::string access;
    std::string refresh;
};

// A session taken out of the client as it ends: its tokens and the server address they
// belong to, for its sign-out to be sent there.
struct EndedSession {
    std::string portal;
    SessionTokens tokens;
    bool held = false;  // the session held a token or a user
};

struct ApiClient {
    SharedSettings settings;
    SharedSession session;
    SettingsStore store;
    std::shared_ptr<http::Client> http;

    // One token refresh at a time: workers meeting HTTP 401 while it runs wait for it.
    std::mutex refresh_mutex;
    std::condition_variable refresh_finished;
    bool refresh_running = false;

    // Tokens a refresh received after the session it ran for had ended, by the refresh token
    // they replaced, for that session's sign-out to revoke. Guarded by the session lock.
    std::map<std::string, SessionTokens> tokens_after_sign_out;

    // Runs on the refreshing worker after the portal refused the refresh token (HTTP 401 or
    // 403) and the session was dropped for it; once per session. Set before any request.
    std::function<void()> session_refused;
};

using SharedApiClient = std::shared_ptr<ApiClient>;

// The portal's HTTP client, the defaults of http::ClientOptions: an exchange gets its answer
// head within 20 s and then its whole body within 20 s; a file transfer gets its answer head
// within 20 s (of the start, or of the end of an upload's body) and is cut after a 20 s stall.
http::ClientOptions portal_http_options();

// Builds the HTTP client with `options`. When it cannot be built, the program ends with
// "Failed to build HTTP client".
SharedApiClient api_client_new(SharedSettings settings, SharedSession session, SettingsStore store,
                               http::ClientOptions options = portal_http_options());

// The request address for an API path: https_address of the server address, without trailing
// slashes, "/api" unless it already ends so, then the path. Another scheme is refused with a
// message and nothing is sent; an empty address gives "/api" and the path, which names no
// server.
ApiResult<std::string> build_url(const ApiClient& client, std::string_view path);
// The same for a given server address.
ApiResult<std::string> build_url_at(std::string server_address, std::string_view path);

std::optional<std::string> current_access_token(const ApiClient& client);
std::optional<std::string> current_refresh_token(const Locked<AuthSession>& session);

// Empties the session in memory (tokens, user and the kept notification id). Gives what it
// held, for its revocation at `portal`. The caller holds the session lock; the store is the
// caller's to sign out.
EndedSession sign_out_in_memory(ApiClient& client, std::string portal);

// Puts the tokens and a copy of the user into the session and queues its save. A caller that holds
// the settings lock to keep the address it checked passes it as `address_lock`: it is
// released once the session holds the tokens, before the save.
void store_auth_tokens(ApiClient& client, const AuthResponse& answer,
                       std::unique_lock<std::mutex>* address_lock = nullptr);

// One POST "/auth/refresh". The answer is stored only while the session still holds the
// refresh token that was sent; an answer that meets a signed-out or changed session is dropped
// (kept in `tokens_after_sign_out` for the sign-out of the session that sent it) and gives the
// failure "Нужно войти заново.". A refused refresh token (HTTP 401 or 403, or 400 with the
// code token_invalid or refresh_token_required) ends the session that sent it, in memory and
// in the store, and runs `session_refused`; any other failure keeps the session.
ApiResult<AuthResponse> api_refresh_tokens(ApiClient& client);

std::int64_t last_notification_id(const ApiClient& client);
// Keeps `id` in place of the kept one, also when it is smaller, while the session still holds
// `refresh_token` (the one it held when the answer was asked for).
void store_last_notification_id(ApiClient& client, std::int64_t id,
                                const std::optional<std::string>& refresh_token);

// The typed request routine: the client header, the bearer token when `authorised`, one token
// refresh and one retry after HTTP 401 when `authorised` and `may_refresh`, and the answer read
// bare first, then as its envelope.
template <class T>
ApiResult<T> request(ApiClient& client, ApiMethod method, std::string_view path,
                     const std::optional<JsonBody>& body, bool authorised, bool may_refresh);

// The typed forms of request<T>, one per answer type; defined in api_client.cpp.
#define VOZOR_API_REQUESTS(X)                              \
    X(request_unread_count, UnreadCountDto)                \
    X(request_forgot_password, ForgotPasswordResponse)     \
    X(request_user_list, std::vector<UserDto>)             \
    X(request_file_list, std::vector<FileResourceDto>)     \
    X(request_notification_list, NotificationListResponse) \
    X(request_comment, CommentDto)                         \
    X(request_category_list, std::vector<CategoryDto>)     \
    X(request_auth, AuthResponse)                          \
    X(request_ticket_list, std::vector<TicketSummary>)     \
    X(request_telegram_connect, TelegramConnectResponse)   \
    X(request_profile, ProfileDto)                         \
    X(request_json_value, JsonValue)                       \
    X(request_portal_info, PortalInfo)                     \
    X(request_ticket_detail, TicketDetail)
#define VOZOR_API_REQUEST_DECLARE(name, T)                                        \
    ApiResult<T> name(ApiClient& client, ApiMethod method, std::string_view path, \
                      const std::optional<JsonBody>& body, bool authorised, bool may_refresh);
VOZOR_API_REQUESTS(VOZOR_API_REQUEST_DECLARE)
#undef VOZOR_API_REQUEST_DECLARE

// Status-only request, always with the bearer token when one is stored.
ApiResult<void> api_send(ApiClient& client, ApiMethod method, std::string_view path,
                         const std::optional<JsonBody>& body, bool may_refresh);

}  // namespace vozor
