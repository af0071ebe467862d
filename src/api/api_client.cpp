/*
 * Sends requests to the portal and keeps the session's tokens in step with its answers. A typed
 * call runs through `request`, `api::perform` and `send_once`, then `decode_answer` turns a 2xx
 * body into a value or an error text; `api_send` takes a similar path but looks at the status
 * alone. On a 401 the request may wait for one shared token refresh, which itself goes through
 * `perform`, and is then sent once more. The session is read and changed under its own lock, while
 * `refresh_running` under the refresh lock lets other workers wait instead of refreshing too. Each
 * session change queues its store write before the session lock is released.
 */
#include "api/api_client.h"

#include <nlohmann/json.hpp>
#include "records/envelope.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "api/error_texts.h"
#include "api/request_detail.h"
#include "api/text_util.h"
#include "core/server_address.h"
#include "core/text.h"

namespace vozor {

namespace {

constexpr const char* kSignInAgainText = "Нужно войти заново.";
constexpr const char* kSchemeRefusedText =
    "Адрес сервера должен начинаться с https://. Проверьте адрес сервера в настройках.";

// An empty token counts as no token, so an empty string and an absent value compare equal wherever
// both sides pass through here.
std::optional<std::string> non_empty(const std::optional<std::string>& token) {
    if (!token || token->empty()) {
        return std::nullopt;
    }
    return token;
}

// The portal refuses the refresh token itself, not the request: by its status, or by the code
// of a 400.
bool refresh_token_refused(int status, const std::optional<std::string>& code) {
    // These two statuses are enough by themselves, whatever the body says.
    if (status == 401 || status == 403) {
        return true;
    }
    // A 400 needs one of the two codes. With another code, or with none, the comparison is false
    // and the session is kept, as it is for status 0, the value left when no answer came.
    return status == 400 && (code == "token_invalid" || code == "refresh_token_required");
}

// The session that sent `refresh_token` is signed out in memory and in the store: the portal
// no longer takes it, so nothing is left to revoke there.
void sign_out_refused_in_memory_and_store(ApiClient& client, const std::string& refresh_token) {
    {
        // The comparison, the clearing and the queued store write share one lock. Releasing it
        // between them would let a new sign-in slip in and be wiped, or let the writes reach the
        // store out of order.
        std::lock_guard lock(client.session->mutex);
        // Also makes a second refusal of the same token harmless: the first one has emptied the
        // session, so the token no longer matches and `session_refused` is not run again.
        if (client.session->value.refresh_token != refresh_token) {
            return;  // signed out or signed in anew meanwhile
        }
        (void)sign_out_in_memory(client, {});
        queue_signed_out_session(client.store);
    }
    // Runs after the block has released the session lock, so the handler can read the session;
    // `std::mutex` is not recursive. During a refresh started by `refresh_after_unauthorised`,
    // `refresh_running` is still true here, so a handler that called `wait_for_refresh` on this
    // thread would never return.
    if (client.session_refused) {
        client.session_refused();
    }
}

}  // namespace

http::ClientOptions portal_http_options() {
    return http::ClientOptions{};
}

// A failed build ends the process, so callers get a client whose `http` is set and need no null
// check. `session_refused` is left empty for the caller to fill in before the first request.
SharedApiClient api_client_new(SharedSettings settings, SharedSession session, SettingsStore store,
                               http::ClientOptions options) {
    auto http = http::Client::create(options);
    if (!http) {
        std::fputs("Failed to build HTTP client\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    auto client = std::make_shared<ApiClient>();
    client->settings = std::move(settings);
    client->session = std::move(session);
    client->store = std::move(store);
    client->http = std::move(*http);
    return client;
}

ApiResult<std::string> build_url(const ApiClient& client, std::string_view path) {
    std::string base;
    {
        // Held just for the copy; the address is checked and assembled without the lock.
        std::lock_guard lock(client.settings->mutex);
        base = client.settings->value.base_url;
    }
    return build_url_at(std::move(base), path);
}

ApiResult<std::string> build_url_at(std::string server_address, std::string_view path) {
    std::optional<std::string> portal = https_address(server_address);
    if (!portal) {
        return std::unexpected(kSchemeRefusedText);
    }
    std::string base = std::move(*portal);
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (!(base.size() >= 4 && base.ends_with("/api"))) {
        base += "/api";
    }
    std::string address = base;
    // Leaves one slash at the join for both spellings: "/auth/refresh" and "auth/refresh" each end
    // up as "/api/auth/refresh". An empty path gives an address ending in "/api/".
    if (!path.empty() && path.front() == '/') {
        address += path;
    } else {
        address += '/';
        address += path;
    }
    return address;
}

// Gives a copy, which may be out of date as soon as the lock is released. Code that acts on it
// later has to compare it with the session again, as the refresh does.
std::optional<std::string> current_access_token(const ApiClient& client) {
    std::lock_guard lock(client.session->mutex);
    return client.session->value.access_token;
}

std::optional<std::string> current_refresh_token(const Locked<AuthSession>& session) {
    std::lock_guard lock(session.mutex);
    return session.value.refresh_token;
}

EndedSession sign_out_in_memory(ApiClient& client, std::string portal) {
    AuthSession& session = client.session->value;
    // Everything is copied out before the session is reset, since afterwards neither the tokens
    // nor `held` could be told. A missing token becomes an empty string in the pair, so `held` is
    // what tells an empty session from one with a user but no tokens.
    EndedSession ended{std::move(portal),
                       {session.access_token.value_or(std::string{}),
                        session.refresh_token.value_or(std::string{})},
                       session.access_token || session.refresh_token || session.user};
    session = AuthSession{};
    return ended;
}

void store_auth_tokens(ApiClient& client, const AuthResponse& answer,
                       std::unique_lock<std::mutex>* address_lock) {
    std::lock_guard lock(client.session->mutex);
    AuthSession& session = client.session->value;
    // Kept from before the assignments, so that the queued write can name the fields that differ.
    const AuthSession before = session;
    session.access_token = answer.access_token;
    session.refresh_token = answer.refresh_token;
    session.user = clone_session_user(answer.user);
    // The settings lock may go once the session holds the tokens: address and session agree by
    // then. Earlier, the address could change between its check and the storing of tokens that
    // belong to the old one.
    if (address_lock != nullptr) {
        address_lock->unlock();
    }
    queue_session_write(client.store, session, SessionFields::changed(before, session));
}

ApiResult<AuthResponse> api_refresh_tokens(ApiClient& client) {
    // The token sent is remembered, because the session may change during the exchange; both
    // outcomes below are judged against this copy and not against whatever the session holds by
    // then.
    std::optional<std::string> sent = non_empty(current_refresh_token(*client.session));
    if (!sent) {
        return std::unexpected(kSignInAgainText);
    }
    JsonBody body = {{"refreshToken", *sent}};
    int status = 0;
    std::optional<std::string> code;
    // `authorised` and `may_refresh` are both false, so a 401 here ends in an error. Otherwise it
    // would enter `refresh_after_unauthorised` while `refresh_running` is true and wait for
    // itself. `status` and `error_code` bring back what the error text alone cannot tell: whether
    // the token was refused or the request merely failed.
    auto answer = api::perform<AuthResponse>(client, api::Call{.method = ApiMethod::Post,
                                                               .path = "/auth/refresh",
                                                               .body = std::move(body),
                                                               .authorised = false,
                                                               .may_refresh = false,
                                                               .secret = true,
                                                               .status = &status,
                                                               .error_code = &code});
    if (!answer) {
        // A lost connection, a 500 or a 200 with an unreadable body does not count as a refusal,
        // so the user stays signed in and a later request can try again.
        if (refresh_token_refused(status, code)) {
            sign_out_refused_in_memory_and_store(client, *sent);
        }
        return answer;
    }
    // Taken only now, after the exchange, and held through the comparison and the storing, so that
    // no sign-out can fall between them.
    std::lock_guard lock(client.session->mutex);
    AuthSession& session = client.session->value;
    // With token A sent and the session now empty or holding B, storing the answer would revive an
    // ended session or overwrite a new one. The new pair is kept under A instead, as A is the
    // token the ended session knew.
    if (session.refresh_token != sent) {
        // Signed out or signed in anew meanwhile; the sign-out still revokes what came.
        client.tokens_after_sign_out[*sent] =
            SessionTokens{answer->access_token, answer->refresh_token};
        return std::unexpected(kSignInAgainText);
    }
    const AuthSession before = session;
    session.access_token = answer->access_token;
    session.refresh_token = answer->refresh_token;
    session.user = clone_session_user(answer->user);
    queue_session_write(client.store, session, SessionFields::changed(before, session));
    return answer;
}

std::int64_t last_notification_id(const ApiClient& client) {
    std::lock_guard lock(client.session->mutex);
    return client.session->value.last_notification_id;
}

void store_last_notification_id(ApiClient& client, std::int64_t id,
                                const std::optional<std::string>& refresh_token) {
    std::lock_guard lock(client.session->mutex);
    AuthSession& session = client.session->value;
    // The portal's position is taken as it comes, a smaller one too.
    if (id == session.last_notification_id || session.refresh_token != refresh_token) {
        return;
    }
    const AuthSession before = session;
    session.last_notification_id = id;
    queue_session_write(client.store, session, SessionFields::changed(before, session));
}

// Packs its arguments into a `Call`, copying path and body, because `perform` may change the call
// and send it a second time. The fields not named here keep their defaults.
template <class T>
ApiResult<T> request(ApiClient& client, ApiMethod method, std::string_view path,
                     const std::optional<JsonBody>& body, bool authorised, bool may_refresh) {
    return api::perform<T>(client, api::Call{.method = method,
                                             .path = std::string(path),
                                             .body = body,
                                             .authorised = authorised,
                                             .may_refresh = may_refresh});
}

ApiResult<void> api_send(ApiClient& client, ApiMethod method, std::string_view path,
                         const std::optional<JsonBody>& body, bool may_refresh) {
    return api::perform_send(client, api::Call{.method = method,
                                               .path = std::string(path),
                                               .body = body,
                                               .authorised = true,
                                               .may_refresh = may_refresh});
}

namespace api {

namespace {

constexpr const char* kHtmlText =
    "Сервер вернул HTML вместо JSON. Проверьте адрес сервера в настройках.";
constexpr const char* kRefusedText = "Сервер отклонил запрос. Проверьте введенные данные.";
constexpr const char* kTooLargeText = "Ответ сервера слишком большой.";

// Goes from the most specific reason to the least: an oversized answer first, then a text found in
// the answer, then a sentence made from the status, which is there for every answer.
std::string failure_text(const http::Response& response, bool authorised) {
    if (response.too_large) {
        return kTooLargeText;
    }
    if (auto text = response_error_text(response, authorised)) {
        return *text;
    }
    return status_error_text(static_cast<std::uint16_t>(response.status), authorised);
}

// The error an envelope names: its message, else its error, else the code in `errors`.
std::optional<std::string> named_error_text(const std::optional<std::string>& message,
                                            const std::optional<std::string>& error,
                                            const JsonValue* errors, bool authorised) {
    // A blank text is passed over like a missing one, so an envelope with "message": " " and a
    // filled "error" is reported by its `error`.
    if (message && !text::is_blank(*message)) {
        return error_message_text(*message, authorised);
    }
    if (error && !text::is_blank(*error)) {
        return error_message_text(*error, authorised);
    }
    if (errors != nullptr && errors->is_object()) {
        auto code = errors->find("code");
        if (code != errors->end() && code->is_string()) {
            return error_code_text(code->get_ref<const std::string&>());
        }
    }
    return std::nullopt;
}

// The text of an answer that says it failed (`ok` or `success` false), whatever else it
// carries; none for an answer that does not say so.
std::optional<std::string> refusal_text(const std::optional<bool>& ok,
                                        const std::optional<bool>& success,
                                        const std::optional<std::string>& message,
                                        const std::optional<std::string>& error,
                                        const JsonValue* errors, bool authorised) {
    // An absent flag is not false: an empty optional compares unequal to `false`. So {"success":
    // true} and {} pass, while {"ok": true, "success": false} is a refusal, as one false flag is
    // enough.
    if (ok != false && success != false) {
        return std::nullopt;
    }
    return named_error_text(message, error, errors, authorised).value_or(kRefusedText);
}

// A member of another type counts as missing: "ok": "false" is a string, so it gives no flag and
// refuses nothing. The value is copied out, so it does not depend on the document staying alive.
template <class V>
std::optional<V> member_of(const JsonValue& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<V, bool>) {
        return it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
    } else {
        return it->is_string() ? std::optional<std::string>(it->get_ref<const std::string&>())
                               : std::nullopt;
    }
}

std::optional<std::string> refusal_text(const JsonValue& value, bool authorised) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto errors = value.find("errors");
    // `errors` goes as a pointer into `value`, null when the member is missing; it is used only
    // during this call, while `value` is alive.
    return refusal_text(member_of<bool>(value, "ok"), member_of<bool>(value, "success"),
                        member_of<std::string>(value, "message"),
                        member_of<std::string>(value, "error"),
                        errors == value.end() ? nullptr : &*errors, authorised);
}

// Turns the body of a 2xx answer into a `T`. The tests run in order: size, completeness,
// emptiness, HTML, then the body as a bare record, then as an envelope. A successful status is not
// enough for success, since the body may still say that the request failed.
template <class T>
ApiResult<T> decode_answer(const http::Response& response, bool authorised) {
    if (response.too_large) {
        return std::unexpected(kTooLargeText);
    }
    if (!response.complete) {
        return std::unexpected(kBadAnswerText);
    }
    std::string text = decode_body_text(response.body, response.content_type);
    std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) {
        return std::unexpected(kBadAnswerText);
    }
    // Tested before any JSON reading, so that a web page gets the hint about the server address
    // and not the general text for a bad answer.
    if (trimmed.front() == '<') {
        return std::unexpected(kHtmlText);
    }
    if (ReadResult<T> bare = read_body<T>(text)) {
        // A record read from an object that says it failed is still a refusal; only an
        // object holding "false" can say so.
        std::optional<std::string> refused;
        // A `JsonValue` is already parsed and is examined directly. Other types have lost the
        // flags by now, so the text is parsed again, and the search for "false" spares that second
        // parse for most answers. Parsing without exceptions yields a discarded value on bad
        // input, which is not an object and so refuses nothing.
        if constexpr (std::is_same_v<T, JsonValue>) {
            refused = refusal_text(*bare, authorised);
        } else if (trimmed.front() == '{' && trimmed.find("false") != std::string_view::npos) {
            refused = refusal_text(JsonValue::parse(text, nullptr, false), authorised);
        }
        if (refused) {
            return std::unexpected(std::move(*refused));
        }
        return std::move(*bare);
    }
    // Reached when the body does not read as a bare `T`; the same text is now tried as a wrapper
    // around one.
    ReadResult<ApiEnvelope<T>> envelope = read_body<ApiEnvelope<T>>(text);
    if (!envelope) {
        return std::unexpected(kBadAnswerText);
    }
    const JsonValue* errors = envelope->errors ? &*envelope->errors : nullptr;
    if (auto refused = refusal_text(envelope->ok, envelope->success, envelope->message,
                                    envelope->error, errors, authorised)) {
        return std::unexpected(std::move(*refused));
    }
    // The payload comes before any text, so a message next to `data` does not turn a good answer
    // into a failure. When both are present, `data` wins over `result`.
    if (envelope->data) {
        return std::move(*envelope->data);
    }
    if (envelope->result) {
        return std::move(*envelope->result);
    }
    if (auto named = named_error_text(envelope->message, envelope->error, errors, authorised)) {
        return std::unexpected(std::move(*named));
    }
    // A reply with nothing to carry may come as a bare acknowledgement.
    if constexpr (all_optional_reply<T>) {
        if (envelope->ok == true || envelope->success == true) {
            return T{};
        }
    }
    return std::unexpected(kBadAnswerText);
}

}  // namespace

// Makes one exchange without any retry. The token used is returned along with the answer, so that
// the caller can later tell whether the session has moved on from it.
Sent send_once(ApiClient& client, const Call& call, bool with_token, const char* no_answer_text,
               http::Request prepared) {
    Sent sent;
    ApiResult<std::string> address =
        call.portal ? build_url_at(*call.portal, call.path) : build_url(client, call.path);
    if (!address) {
        sent.answer = std::unexpected(address.error());
        return sent;
    }
    if (!address->starts_with("https://") || address->starts_with("https:///")) {
        sent.answer = std::unexpected(no_answer_text);  // no server named: nothing to send
        return sent;
    }
    prepared.method = call.method;
    prepared.url = std::move(*address);
    if (!prepared.transfer) {
        prepared.headers.push_back({"User-Agent", kClientName});
    }
    if (with_token) {
        // A call with its own tokens does not touch the session, so it can still act for one that
        // has ended. If the token is absent or empty, the request goes out without the header.
        sent.token = call.own_tokens ? non_empty(call.own_tokens->access)
                                     : non_empty(current_access_token(client));
        if (sent.token) {
            prepared.headers.push_back({"Authorization", "Bearer " + *sent.token});
        }
    }
    if (call.body) {
        prepared.body = call.body->dump();
        prepared.content_type = "application/json";
    }
    // A redirect is followed only when the request carries neither a bearer token nor a secret
    // body, so that these are not sent on to an address named in a reply.
    prepared.follow_redirects = !sent.token && !call.secret;
    auto answer = client.http->perform(prepared);
    if (!answer) {
        sent.answer = std::unexpected(no_answer_text);
        return sent;
    }
    sent.answer = std::move(*answer);
    return sent;
}

void wait_for_refresh(ApiClient& client) {
    std::unique_lock lock(client.refresh_mutex);
    // The condition is tested under the lock before sleeping and again on each wake, so a refresh
    // that has already finished is not waited for and a spurious wake does no harm.
    client.refresh_finished.wait(lock, [&] { return !client.refresh_running; });
}

// Returns no result: the caller repeats its request in any case and learns from that answer
// whether the refresh helped.
void refresh_after_unauthorised(ApiClient& client, const std::optional<std::string>& sent_token) {
    std::unique_lock lock(client.refresh_mutex);
    if (client.refresh_running) {
        // Another worker's refresh serves this request too. Starting a second one would send a
        // refresh token that the first may already have replaced.
        client.refresh_finished.wait(lock, [&] { return !client.refresh_running; });
        return;
    }
    // Example: two requests go out with token A and both get 401. The first refreshes to B; the
    // second arrives after that, finds B in place of A and returns at once to retry with B.
    if (non_empty(current_access_token(client)) != sent_token) {
        return;  // refreshed (or signed out) since this request went out
    }
    client.refresh_running = true;
    // Released for the exchange, so that other workers can reach the flag and wait on the
    // condition instead of queueing on the mutex. The flag, set before this, keeps the refresh
    // single.
    lock.unlock();
    (void)api_refresh_tokens(client);
    lock.lock();
    client.refresh_running = false;
    client.refresh_finished.notify_all();
}

// Refreshes a pair held outside the session, so it neither reads nor stores session tokens and
// does not take part in the shared wait. The new pair is written into `tokens` in place, where the
// repeated call finds it; after a failure the old pair stays.
void refresh_own_tokens(ApiClient& client, SessionTokens& tokens,
                        const std::optional<std::string>& portal) {
    if (tokens.refresh.empty()) {
        return;
    }
    auto answer =
        perform<AuthResponse>(client, Call{.method = ApiMethod::Post,
                                           .path = "/auth/refresh",
                                           .body = JsonBody{{"refreshToken", tokens.refresh}},
                                           .secret = true,
                                           .portal = portal});
    if (answer) {
        tokens = SessionTokens{answer->access_token, answer->refresh_token};
    }
}

template <class T>
ApiResult<T> perform(ApiClient& client, Call call) {
    Sent sent = send_once(client, call, call.authorised, kNoAnswerText);
    // Without an answer there is no status to judge, so the request is not repeated and the status
    // output is left untouched.
    if (!sent.answer) {
        return std::unexpected(sent.answer.error());
    }
    if (call.status != nullptr) {
        *call.status = sent.answer->status;
    }
    if (sent.answer->status == 401 && call.authorised && call.may_refresh) {
        if (call.own_tokens) {
            refresh_own_tokens(client, *call.own_tokens, call.portal);
        } else {
            refresh_after_unauthorised(client, sent.token);
        }
        // Cleared before the repeat, which limits the recursion to one level: a second 401 falls
        // through to the error below.
        call.may_refresh = false;
        // The body may depend on tokens that the refresh has just replaced, so it is built anew
        // after the refresh; without `retry_body` the same body is sent again.
        if (call.retry_body) {
            call.body = call.retry_body();
        }
        return perform<T>(client, std::move(call));
    }
    if (sent.answer->status < 200 || sent.answer->status > 299) {
        if (call.error_code != nullptr) {
            *call.error_code = response_error_code(*sent.answer);
        }
        return std::unexpected(failure_text(*sent.answer, call.authorised));
    }
    return decode_answer<T>(*sent.answer, call.authorised);
}

// The answer's body is not decoded on success, so any 2xx counts as done, even with an empty body.
// A failure still goes through `failure_text` for its wording.
ApiResult<void> perform_send(ApiClient& client, Call call) {
    Sent sent = send_once(client, call, true, "Сервер не отвечает.");
    if (!sent.answer) {
        return std::unexpected(sent.answer.error());
    }
    if (sent.answer->status == 401 && call.may_refresh) {
        refresh_after_unauthorised(client, sent.token);
        call.may_refresh = false;
        if (call.retry_body) {
            call.body = call.retry_body();
        }
        return perform_send(client, std::move(call));
    }
    if (sent.answer->status >= 200 && sent.answer->status <= 299) {
        return {};
    }
    return std::unexpected(failure_text(*sent.answer, true));
}

// Every answer type the endpoints read.
#define VOZOR_API_INSTANCE(T) template ApiResult<T> perform<T>(ApiClient&, Call);
// `perform` is defined in this source file, so other sources can link only to the types
// instantiated here. A new answer type has to be in this list.
VOZOR_PORTAL_ANSWER_TYPES(VOZOR_API_INSTANCE)
#undef VOZOR_API_INSTANCE

}  // namespace api

#define VOZOR_API_INSTANCE(T)                                                 \
    template ApiResult<T> request<T>(ApiClient&, ApiMethod, std::string_view, \
                                     const std::optional<JsonBody>&, bool, bool);
// Does the same for `request`, from the same list, so the two templates cover the same answer
// types.
VOZOR_PORTAL_ANSWER_TYPES(VOZOR_API_INSTANCE)
#undef VOZOR_API_INSTANCE

#define VOZOR_API_REQUEST_DEFINE(name, T)                                                       \
    ApiResult<T> name(ApiClient& client, ApiMethod method, std::string_view path,               \
                      const std::optional<JsonBody>& body, bool authorised, bool may_refresh) { \
        return request<T>(client, method, path, body, authorised, may_refresh);                 \
    }
VOZOR_API_REQUESTS(VOZOR_API_REQUEST_DEFINE)
#undef VOZOR_API_REQUEST_DEFINE

}  // namespace vozor
