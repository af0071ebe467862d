/*
 * Turns each portal operation into one HTTP call: text input is cleaned, a path and a JSON body
 * are built, and the request goes through api::perform or a typed request helper, whose error text
 * is handed back to the caller. Signing in, changing settings and signing out also work on shared
 * state, the settings and the session, each behind its own mutex. A request runs without the
 * settings lock, so whatever must still hold when the answer arrives is noted before sending and
 * compared afterwards: the portal address for a sign-in, the refresh token for notification lists.
 */
#include "api/endpoints.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

#include "api/request_detail.h"
#include "api/technical_info.h"
#include "api/text_util.h"
#include "core/server_address.h"
#include "core/text.h"

namespace vozor {

namespace {

using api::Call;

std::string trimmed(std::string_view text) {
    return std::string(text::trim(text));
}

// The portal an address names, by the one address rule: the ways of writing one portal
// ("HTTPS://host", "https://http://host", "host") name it alike. An address of another
// scheme, which is never sent, names itself.
std::string portal_named(std::string_view address) {
    return https_address(address).value_or(trimmed(address));
}

// The portal that requests go to now, read under the settings lock.
std::string portal_address(ApiClient& client) {
    // The lock covers this read alone. The address may change as soon as the function returns,
    // which is why api_login compares it again once the answer is there.
    std::lock_guard lock(client.settings->mutex);
    return portal_named(client.settings->value.base_url);
}

// A blank optional field is sent as JSON null, not as an empty string: "  " gives null and " Ann "
// gives "Ann".
JsonBody trimmed_or_null(std::string_view text) {
    std::string_view value = text::trim(text);
    if (value.empty()) {
        return nullptr;
    }
    return std::string(value);
}

// An id member written as an integer that fits a signed 64-bit number.
std::optional<std::int64_t> integer_id(const JsonValue& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto it = object.find("id");
    if (it == object.end()) {
        return std::nullopt;
    }
    // This test comes first because is_number_integer is true for unsigned values too.
    // 9223372036854775808, one above the signed maximum, would turn negative in the conversion, so
    // it is refused here.
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    return std::nullopt;
}

// `asked_with`: the session's refresh token when the list was asked for; an answer that
// comes after a sign-out or a new sign-in keeps nothing.
void remember_newest(ApiClient& client, const NotificationListResponse& answer,
                     const std::optional<std::string>& asked_with) {
    // The portal's own last id wins when it is positive. Otherwise the greatest id in the list
    // stands in for it, whatever the order: ids 7, 12 and 9 store 12.
    if (answer.last_id > 0) {
        store_last_notification_id(client, answer.last_id, asked_with);
        return;
    }
    std::int64_t newest = 0;
    for (const NotificationDto& notification : answer.notifications) {
        newest = std::max(newest, notification.id);
    }
    // An empty list without a last id stores nothing, so a quiet answer does not put 0 in place of
    // an id kept earlier.
    if (newest > 0) {
        store_last_notification_id(client, newest, asked_with);
    }
}

}  // namespace

ApiResult<AuthResponse> api_login(ApiClient& client, std::string_view login,
                                  std::string_view password) {
    // The login is trimmed, but the password goes exactly as typed, since spaces may belong to it.
    JsonBody body = {{"username", trimmed(login)}, {"password", std::string(password)}};
    // Must be read before the request: it is the yardstick for the comparison made after the
    // answer. Read later, it would match the new address and the check would prove nothing.
    const std::string asked = portal_address(client);
    auto answer = api::perform<AuthResponse>(client, Call{.method = ApiMethod::Post,
                                                          .path = "/auth/login",
                                                          .body = std::move(body),
                                                          .authorised = false,
                                                          .may_refresh = true,
                                                          .secret = true});
    if (answer) {
        // Tokens of a portal whose address was changed meanwhile are never kept: they
        // would go to the new address with the next request. The address stays as checked
        // until the session holds the tokens.
        std::unique_lock lock(client.settings->mutex);
        if (portal_named(client.settings->value.base_url) != asked) {
            return std::unexpected("Нужно войти заново.");
        }
        store_auth_tokens(client, *answer, &lock);
    }
    return answer;
}

std::optional<EndedSession> apply_settings_change(ApiClient& client, SettingsChange change) {
    std::lock_guard settings_lock(client.settings->mutex);
    AppSettings& settings = client.settings->value;
    // A full copy from before the change. It serves three steps below: comparing portals, telling
    // the sign-out which portal the session belonged to, and giving the settings write its
    // starting point.
    const AppSettings before = settings;
    if (change.change) {
        change.change(settings);
    }
    std::optional<EndedSession> ended;
    if (change.sign_out || change.reset ||
        portal_named(before.base_url) != portal_named(settings.base_url)) {
        // The session lock is taken while the settings lock is held. Code that needs both must
        // take them in this order, or two threads could wait for each other.
        std::lock_guard session_lock(client.session->mutex);
        // The sign-out holds from here on, even when the program ends before the portal
        // answers.
        ended = sign_out_in_memory(client, before.base_url);
        // A reset replaces the whole store, so no separate signed-out write is queued and
        // `signed_out` is not run in that case.
        if (!change.reset) {
            queue_signed_out_session(client.store, std::move(change.signed_out));
        }
    }
    // The settings write comes after the session's write in the queue. A request with `written`
    // but no `change` still queues one, so that the callback gets its outcome; a bare sign-out has
    // neither and queues no settings write.
    if (change.reset) {
        queue_settings_reset(client.store, std::move(change.reset_stored));
    } else if (change.change || change.written) {
        queue_settings_write(client.store, before, settings, std::move(change.written));
    }
    return ended;
}

EndedSession sign_out_in_memory_and_store(ApiClient& client, std::function<void(bool)> stored) {
    // Dereferencing is valid because sign_out is set, which makes apply_settings_change take the
    // branch that fills the ended session.
    return *apply_settings_change(
        client, SettingsChange{.sign_out = true, .signed_out = std::move(stored)});
}

ApiResult<void> api_revoke_at_portal(ApiClient& client, EndedSession ended) {
    // Shared because the call holds these tokens as its own while retry_body reads them too. Both
    // must see one object, so that a change of the tokens reaches the body of a retry.
    auto tokens = std::make_shared<SessionTokens>(std::move(ended.tokens));
    // A refresh under way hands over what it receives: those are the tokens to revoke.
    api::wait_for_refresh(client);
    {
        std::lock_guard lock(client.session->mutex);
        // Looked up under the refresh token the session ended with, and only after the wait, since
        // a refresh still running may not have left its tokens yet. extract takes the entry out of
        // the map, so the replacement is used once and does not stay behind.
        if (auto replaced = client.tokens_after_sign_out.extract(tokens->refresh)) {
            *tokens = std::move(replaced.mapped());
        }
    }
    // Tested after the replacement, so that the decision rests on the final tokens. Having nothing
    // to revoke counts as success.
    if (tokens->refresh.empty()) {
        return {};
    }
    // The call carries the ended session's portal and tokens, because by now the client's settings
    // may name another portal and its session may hold another user's tokens.
    Call call{.method = ApiMethod::Post,
              .path = "/auth/logout",
              .body = JsonBody{{"refreshToken", tokens->refresh}},
              .authorised = true,
              .may_refresh = true,
              .secret = true,
              .own_tokens = tokens,
              .portal = std::move(ended.portal)};
    // The body above holds a copy of the refresh token as it was when the call was built. This
    // callable builds the body anew from the shared tokens, so a retry sends the token they hold
    // at that moment.
    call.retry_body = [tokens] { return JsonBody{{"refreshToken", tokens->refresh}}; };
    auto answer = api::perform<JsonValue>(client, std::move(call));
    if (!answer) {
        return std::unexpected(answer.error());
    }
    return {};
}

ApiResult<std::string> api_register(ApiClient& client, const RegistrationForm& form) {
    // Both passwords go as typed while the other fields are trimmed. A blank display name or phone
    // becomes null; a blank required field is still sent as an empty string and is not refused
    // here.
    JsonBody body = {
        {"username", trimmed(form.username)},
        {"email", trimmed(form.email)},
        {"password", form.password},
        {"passwordConfirm", form.password_confirm},
        {"organizationInn", trimmed(form.organization_inn)},
        {"displayName", trimmed_or_null(form.display_name)},
        {"phone", trimmed_or_null(form.phone)},
    };
    auto answer = api::perform<JsonValue>(client, Call{.method = ApiMethod::Post,
                                                       .path = "/auth/register",
                                                       .body = std::move(body),
                                                       .authorised = false,
                                                       .may_refresh = true,
                                                       .secret = true});
    if (!answer) {
        return std::unexpected(answer.error());
    }
    // The answer is read as untyped JSON because a successful registration does not depend on its
    // shape. An array, or an object without a text "message", still ends in success with the fixed
    // sentence.
    if (answer->is_object()) {
        auto message = answer->find("message");
        if (message != answer->end() && message->is_string()) {
            return message->get<std::string>();
        }
    }
    return "Регистрация завершена. Проверьте почту.";
}

ApiResult<std::string> api_forgot_password(ApiClient& client, std::string_view login_or_email) {
    JsonBody body = {{"emailOrUsername", trimmed(login_or_email)}};
    auto answer = request_forgot_password(client, ApiMethod::Post, "/auth/forgot-password", body,
                                          false, true);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    // The most specific text wins: the address from the answer, then the portal's message, then a
    // fixed sentence. A member with nothing but white space counts as absent.
    if (answer->email) {
        std::string_view email = text::trim(*answer->email);
        if (!email.empty()) {
            return "Письмо с инструкцией отправлено на \"" + std::string(email) + "\".";
        }
    }
    if (answer->message) {
        std::string_view message = text::trim(*answer->message);
        if (!message.empty()) {
            return std::string(message);
        }
    }
    return "Письмо с инструкцией отправлено.";
}

ApiResult<std::vector<TicketSummary>> api_list_tickets(ApiClient& client,
                                                       std::optional<std::string_view> search) {
    std::string path = "/tickets";
    // No search and a blank search both ask for the plain list. Other text is percent-encoded, so
    // that an "&" in "a&b" stays part of the search instead of starting a new parameter.
    if (search) {
        std::string_view text = text::trim(*search);
        if (!text.empty()) {
            path += "?search=" + api::percent_encode(text);
        }
    }
    return request_ticket_list(client, ApiMethod::Get, path, std::nullopt, true, true);
}

ApiResult<TicketDetail> api_get_ticket(ApiClient& client, std::int64_t ticket_id) {
    return request_ticket_detail(client, ApiMethod::Get, "/tickets/" + std::to_string(ticket_id),
                                 std::nullopt, true, true);
}

ApiResult<std::int64_t> api_create_ticket(ApiClient& client, const NewTicketForm& form) {
    // An absent category or due date is sent as an explicit null, not left out. Both arms of each
    // conditional are wrapped in JsonBody because they need a common type.
    JsonBody body = {
        {"subject", trimmed(form.subject)},
        {"description", trimmed(form.description)},
        {"priority", form.priority},
        {"categoryId", form.category_id ? JsonBody(*form.category_id) : JsonBody(nullptr)},
        {"dueAt", form.due_at ? JsonBody(*form.due_at) : JsonBody(nullptr)},
        {"watcherIds", form.watcher_ids},
        {"technicalInfo", collect_technical_info()},
    };
    auto answer = request_json_value(client, ApiMethod::Post, "/tickets", body, true, true);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    // The id may stand at the top or one level down in a wrapper. {"id": 5} gives 5 and {"data":
    // {"id": 7}} gives 7; a top-level id wins over a wrapped one, and deeper levels are not
    // searched.
    if (auto id = integer_id(*answer)) {
        return *id;
    }
    for (const char* wrapper : {"ticket", "data", "result"}) {
        if (!answer->is_object()) {
            break;
        }
        auto inner = answer->find(wrapper);
        if (inner != answer->end()) {
            if (auto id = integer_id(*inner)) {
                return *id;
            }
        }
    }
    // Reached after the portal has answered without an error, so this failure does not show that
    // no ticket was created.
    return std::unexpected(api::kBadAnswerText);
}

ApiResult<CommentDto> api_add_comment(ApiClient& client, std::int64_t ticket_id,
                                      std::string_view text, bool is_internal) {
    JsonBody body = {
        {"body", trimmed(text)},
        {"isInternal", is_internal},
        {"technicalInfo", collect_technical_info()},
    };
    return request_comment(client, ApiMethod::Post,
                           "/tickets/" + std::to_string(ticket_id) + "/comments", body, true, true);
}

ApiResult<ProfileDto> api_save_profile(ApiClient& client, std::string_view display_name,
                                       std::string_view phone, std::string_view position) {
    // All three members go with every call, a blank one as null, so a caller cannot leave one
    // field out of the request.
    JsonBody body = {
        {"displayName", trimmed_or_null(display_name)},
        {"phone", trimmed_or_null(phone)},
        {"position", trimmed_or_null(position)},
    };
    return request_profile(client, ApiMethod::Put, "/profile", body, true, true);
}

ApiResult<void> api_change_password(ApiClient& client, std::string_view current_password,
                                    std::string_view new_password,
                                    std::string_view confirm_password) {
    // The new password and its confirmation are not compared here. Both are sent untrimmed, and
    // the portal's answer decides.
    JsonBody body = {
        {"currentPassword", std::string(current_password)},
        {"newPassword", std::string(new_password)},
        {"confirmPassword", std::string(confirm_password)},
    };
    return api::perform_send(client, Call{.method = ApiMethod::Post,
                                          .path = "/profile/password",
                                          .body = std::move(body),
                                          .authorised = true,
                                          .may_refresh = true,
                                          .secret = true});
}

ApiResult<PortalInfo> api_portal_info(ApiClient& client) {
    return request_portal_info(client, ApiMethod::Get, "/meta/portal", std::nullopt, false, false);
}

ApiResult<ProfileDto> api_get_profile(ApiClient& client) {
    return request_profile(client, ApiMethod::Get, "/profile", std::nullopt, true, true);
}

ApiResult<std::vector<FileResourceDto>> api_list_files(ApiClient& client) {
    return request_file_list(client, ApiMethod::Get, "/files", std::nullopt, true, true);
}

ApiResult<std::vector<CategoryDto>> api_list_categories(ApiClient& client) {
    return request_category_list(client, ApiMethod::Get, "/meta/categories", std::nullopt, true,
                                 true);
}

ApiResult<std::vector<UserDto>> api_list_watchers(ApiClient& client) {
    return request_user_list(client, ApiMethod::Get, "/tickets/watchers", std::nullopt, true, true);
}

ApiResult<std::int64_t> api_unread_count(ApiClient& client) {
    auto answer = request_unread_count(client, ApiMethod::Get, "/notifications/unread-count",
                                       std::nullopt, true, true);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    return answer->count;
}

ApiResult<NotificationListResponse> api_list_notifications(ApiClient& client, bool unread_only,
                                                           std::int64_t limit) {
    std::string flag = unread_only ? "true" : "false";
    // The flag goes under two parameter names with one value: true and a limit of 20 give
    // "?unread=true&unreadOnly=true&limit=20".
    std::string path =
        "/notifications?unread=" + flag + "&unreadOnly=" + flag + "&limit=" + std::to_string(limit);
    // Taken before the request, so that the answer is tied to the session that asked. Read
    // afterwards, it could be the token of a new sign-in, and the old user's newest id would be
    // kept for the new one.
    const std::optional<std::string> asked_with = current_refresh_token(*client.session);
    auto answer = request_notification_list(client, ApiMethod::Get, path, std::nullopt, true, true);
    if (answer) {
        remember_newest(client, *answer, asked_with);
    }
    return answer;
}

ApiResult<NotificationListResponse> api_poll_notifications(ApiClient& client, std::int64_t since_id,
                                                           std::int64_t limit) {
    std::string path = "/notifications/poll?sinceId=" + std::to_string(since_id) +
                       "&limit=" + std::to_string(limit);
    // The token is noted before sending for the same reason as in api_list_notifications. A failed
    // poll leaves the stored id untouched.
    const std::optional<std::string> asked_with = current_refresh_token(*client.session);
    auto answer = request_notification_list(client, ApiMethod::Get, path, std::nullopt, true, true);
    if (answer) {
        remember_newest(client, *answer, asked_with);
    }
    return answer;
}

ApiResult<void> api_mark_notifications_read(ApiClient& client,
                                            const std::vector<std::int64_t>& ids) {
    // An empty `ids` is still sent, as an empty array.
    return api_send(client, ApiMethod::Post, "/notifications/read", JsonBody{{"ids", ids}}, true);
}

ApiResult<void> api_presence_ping(ApiClient& client, std::string_view client_type) {
    JsonBody body = JsonBody::object();
    body["clientType"] = std::string(client_type);
    // The client type is sent twice, at the top level and inside the technical details, so a
    // change to one place must be made in the other.
    JsonBody info = collect_technical_info();
    info["clientType"] = std::string(client_type);
    body["technicalInfo"] = std::move(info);
    return api_send(client, ApiMethod::Post, "/presence/ping", body, true);
}

}  // namespace vozor
