/*
 * Turns failures into Russian text for the user. A failed answer's body is decoded, parsed as JSON
 * and reduced to one NamedFailure, a message, a code or a status, which then picks the sentence;
 * response_error_code follows the same path but gives the code itself. Failures below HTTP, where
 * there is no answer to read, are mapped from libcurl's result code. None of this keeps state
 * between calls apart from a constant table of codes.
 */
#include "api/error_texts.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <expected>
#include <unordered_map>

#include "api/text_util.h"
#include "core/text.h"
#include "records/envelope.h"

namespace vozor {

using api::decode_body_text;

namespace {

constexpr std::string_view kRequestFailed = "Не удалось выполнить запрос к серверу.";

// One refusal has two meanings. On a call made with a session it asks for a new sign-in; on one
// made without, such as the sign-in itself, it means a wrong login or password.
std::string unauthorised_text(bool authorised) {
    return authorised ? "Нужно войти заново." : "Неверный логин и/или пароль!";
}

}  // namespace

std::string status_error_text(std::uint16_t status, bool authorised) {
    switch (status) {
        case 400:
            return "Некорректные данные запроса.";
        case 401:
            return unauthorised_text(authorised);
        case 403:
            return "Недостаточно прав.";
        case 404:
            return "Ресурс не найден.";
        case 408:
            return "Сервер не отвечает.";
        case 500:
            return "Ошибка сервера.";
        // Statuses without a sentence of their own, 502 for example, share the general one.
        default:
            return std::string(kRequestFailed);
    }
}

std::optional<std::string> translate_server_error(std::string_view code) {
    // Built once, on the first call. Keys and texts are views of string literals, which live as
    // long as the program. The lookup is exact and case-sensitive, so each key must stay as the
    // portal spells it: "username_or_password_requred" is matched as written, beside the other
    // spelling.
    static const std::unordered_map<std::string_view, std::string_view> kTexts = {
        {"email_taken", "Email уже используется."},
        {"email_invalid", "Некорректный email."},
        {"email_required", "Заполните email."},
        {"token_invalid", "Токен недействителен или просрочен."},
        {"token_required", "Токен обязателен."},
        {"user_inactive", "Пользователь не активирован."},
        {"username_taken", "Логин уже занят."},
        {"user_not_found", "Пользователь не найден!"},
        {"telegram_failed", "Не удалось отправить сообщение в Telegram."},
        {"username_invalid", "Логин содержит недопустимые символы."},
        {"subject_required", "Поле «Тема» должно быть заполнено."},
        {"subject_too_long", "Тема не должна превышать 50 символов."},
        {"username_required", "Заполните логин."},
        {"password_required", "Введите пароль."},
        {"password_mismatch", "Пароли не совпадают."},
        {"email_send_failed", "Не удалось отправить письмо. Обратитесь к администратору."},
        {"telegram_disabled", "Телеграм отключен администратором."},
        {"password_too_short", "Пароль слишком короткий."},
        {"invalid_credentials", "Неверный логин и/или пароль!"},
        {"organization_not_found", "Организация с таким ИНН не найдена."},
        {"refresh_token_required", "Сеанс истек. Войдите снова."},
        {"telegram_not_connected", "Телеграм не подключен."},
        {"organization_inn_required", "Укажите ИНН организации."},
        {"email_or_username_required", "Введите email или логин."},
        {"attachment_type_not_allowed", "Неразрешенный тип файла"},
        {"attachment_max_size_exceeded", "Превышен разрешенный максимальный размер файла"},
        {"username_or_password_required", "Имя пользователя и пароль обязательны для заполнения!"},
        {"username_or_password_requred", "Имя пользователя и пароль обязательны для заполнения!"},
        {"telegram_bot_username_missing", "Не указан Telegram бот."},
        {"attachment_max_count_exceeded", "Превышено максимальное количество файлов-вложений"},
    };
    auto it = kTexts.find(code);
    if (it == kTexts.end()) {
        return std::nullopt;
    }
    return std::string(it->second);
}

// Unlike an unknown message, an unknown code is shown: "abc" gives the "Неизвестная ошибка
// сервера" sentence with "abc" in it. A blank code has nothing to show and gets the general text.
std::string error_code_text(std::string_view code) {
    std::string_view trimmed = text::trim(code);
    if (trimmed.empty()) {
        return std::string(kRequestFailed);
    }
    if (auto text = translate_server_error(trimmed)) {
        return *text;
    }
    return "Неизвестная ошибка сервера: " + std::string(trimmed) + ".";
}

std::string error_message_text(std::string_view message, bool authorised) {
    // A message member may hold a code, as in {"message": "email_taken"}, so the table is tried
    // before the text is treated as prose.
    if (auto text = translate_server_error(message)) {
        return *text;
    }
    std::string lowered = text::to_lower(text::trim(message));
    // "unauthorized" must be the whole message, while "invalid credentials" may stand anywhere in
    // it. Case does not matter for either.
    if (lowered == "unauthorized" || lowered.find("invalid credentials") != std::string::npos) {
        return unauthorised_text(authorised);
    }
    // Other wording from the server is not passed on; the user sees this fixed sentence instead.
    return "Сервер вернул ошибку. Проверьте введенные данные.";
}

namespace {

// What an error body names, as the first member that counts gives it.
struct NamedFailure {
    enum class Kind : std::uint8_t { message, code, status, none };
    Kind kind = Kind::none;
    std::string text;          // a message or a code, as it stands in the body
    std::uint16_t status = 0;  // for Kind::status
};

// The pointer leads into `object` and is valid while that value lives unchanged. A member that is
// missing or not a string gives nullptr, which lets named_failure go on to the next candidate.
const std::string* string_member(const JsonValue& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return nullptr;
    }
    return it->get_ptr<const std::string*>();
}

// The order of the tests is the order of precedence: message, error, code, errors, status, title.
// With {"title": "Bad", "status": 404} the status decides. A string counts even when empty, so
// {"message": "", "code": "x"} is a message failure and the code is not looked at.
NamedFailure named_failure(const JsonValue& value) {
    using Kind = NamedFailure::Kind;
    if (!value.is_object()) {
        return {};
    }
    if (const std::string* message = string_member(value, "message")) {
        return {Kind::message, *message};
    }
    if (const std::string* error = string_member(value, "error")) {
        // Handled as a message, not as a code, yet a known code in "error" is still translated,
        // because error_message_text tries the table first.
        return {Kind::message, *error};
    }
    if (const std::string* code = string_member(value, "code")) {
        return {Kind::code, *code};
    }
    if (auto errors = value.find("errors"); errors != value.end()) {
        // Inside "errors", a "code" may be a string or a list, whose first entry is taken:
        // {"errors": {"code": ["email_taken", "x"]}} names email_taken. Other shapes, including an
        // "errors" that is no object, are left to first_errors_text.
        if (errors->is_object()) {
            if (const std::string* code = string_member(*errors, "code")) {
                return {Kind::code, *code};
            }
            auto list = errors->find("code");
            if (list != errors->end() && list->is_array() && !list->empty() &&
                list->front().is_string()) {
                return {Kind::code, list->front().get<std::string>()};
            }
        }
        if (auto text = first_errors_text(*errors)) {
            return {Kind::message, *text};
        }
    }
    if (auto status = value.find("status"); status != value.end()) {
        if (status->is_number_integer()) {
            bool is_unsigned = status->is_number_unsigned();
            // A large unsigned number becomes 0 before any conversion to signed, so it fails the
            // range test below. That test also keeps the narrowing to 16 bits exact.
            std::int64_t number =
                is_unsigned && status->get<std::uint64_t>() > 999 ? 0 : status->get<std::int64_t>();
            if (number >= 100 && number <= 999) {
                return {Kind::status, {}, static_cast<std::uint16_t>(number)};
            }
        }
    }
    if (const std::string* title = string_member(value, "title")) {
        return {Kind::message, *title};
    }
    return {};
}

// The JSON value of a failed answer's body; none for a blank body, an error text for one that
// is not JSON.
std::expected<JsonValue, std::string> error_body_value(std::string_view body) {
    std::string_view trimmed = text::trim(body);
    if (trimmed.empty()) {
        // An empty error string marks a blank body. error_body_text relies on this to tell it from
        // a body that cannot be read, so the texts returned below must not be empty.
        return std::unexpected(std::string());
    }
    ReadResult<JsonValue> parsed = read_body<JsonValue>(trimmed);
    if (!parsed) {
        // A leading "<" suggests an HTML or XML page instead of the expected JSON and gets its own
        // sentence. front() is valid because the blank case has already returned.
        if (trimmed.front() == '<') {
            return std::unexpected("Сервер вернул некорректный ответ.");
        }
        return std::unexpected(std::string(kRequestFailed));
    }
    return std::move(*parsed);
}

}  // namespace

std::optional<std::string> error_body_text(std::string_view body, bool authorised) {
    auto value = error_body_value(body);
    if (!value) {
        // None is returned for a blank body alone, leaving the caller free to choose another text,
        // for instance by status. A body with content gives a sentence in every case.
        if (value.error().empty()) {
            return std::nullopt;
        }
        return value.error();
    }
    NamedFailure named = named_failure(*value);
    switch (named.kind) {
        case NamedFailure::Kind::message:
            return error_message_text(named.text, authorised);
        case NamedFailure::Kind::code:
            return error_code_text(named.text);
        case NamedFailure::Kind::status:
            return status_error_text(named.status, authorised);
        case NamedFailure::Kind::none:
            break;
    }
    // The body was valid JSON but named no failure, as with {} or [].
    return "Не удалось обработать ошибку сервера.";
}

std::optional<std::string> response_error_text(const http::Response& response, bool authorised) {
    // A body that was cut off is not read, since its broken JSON would be reported as a malformed
    // answer instead of a transfer that failed.
    if (!response.complete) {
        return std::nullopt;
    }
    return error_body_text(decode_body_text(response.body, response.content_type), authorised);
}

std::optional<std::string> response_error_code(const http::Response& response) {
    if (!response.complete) {
        return std::nullopt;
    }
    auto value = error_body_value(decode_body_text(response.body, response.content_type));
    if (!value) {
        return std::nullopt;
    }
    NamedFailure named = named_failure(*value);
    // A code member is returned trimmed even if the table does not know it, so {"code": " abc "}
    // gives "abc". A message counts only when the table knows it as a code: {"message":
    // "email_taken"} gives "email_taken", and ordinary prose gives none.
    switch (named.kind) {
        case NamedFailure::Kind::message:
            if (translate_server_error(named.text)) {
                return named.text;
            }
            break;
        case NamedFailure::Kind::code:
            if (std::string_view code = text::trim(named.text); !code.empty()) {
                return std::string(code);
            }
            break;
        case NamedFailure::Kind::status:
        case NamedFailure::Kind::none:
            break;
    }
    return std::nullopt;
}

std::string transfer_failure_text(int curl_code, AddressSource source) {
    // The texts start in lower case and have no full stop, so they fit inside a longer sentence,
    // unlike the complete sentences above.
    switch (static_cast<CURLcode>(curl_code)) {
        case CURLE_COULDNT_RESOLVE_HOST:
            // The advice depends on where the address came from. A host from the settings can be
            // corrected there, so the field is named; for one from the update feed, break leaves
            // just the inner switch and the return below says that the settings cannot change it.
            switch (source) {
                case AddressSource::update_server_setting:
                    return "сервер не найден, проверьте подключение к сети и поле «Сервер "
                           "обновлений» в настройках";
                case AddressSource::update_feed:
                    break;
            }
            return "сервер не найден, проверьте подключение к сети; адрес пакета задает сервер "
                   "обновлений, в настройках его не изменить";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "прокси-сервер не найден, проверьте подключение к сети";
        case CURLE_COULDNT_CONNECT:
            return "не удалось соединиться с сервером, проверьте подключение к сети";
        case CURLE_OPERATION_TIMEDOUT:
            return "сервер не ответил вовремя";
        // Failed certificate checks are kept apart from the local certificate list being
        // unreadable and from other TLS failures, since each calls for a different response from
        // the user.
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return "сертификат сервера не прошел проверку";
        case CURLE_SSL_CACERT_BADFILE:
            return "не удалось прочитать список доверенных сертификатов";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return "не удалось установить защищенное соединение с сервером";
        case CURLE_GOT_NOTHING:
            return "сервер закрыл соединение, не ответив";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_AGAIN:
            return "соединение с сервером прервалось";
        case CURLE_PARTIAL_FILE:
            return "ответ сервера пришел не полностью";
        case CURLE_TOO_MANY_REDIRECTS:
            return "слишком много перенаправлений";
        // The text blames a redirect, which holds as long as requests start from an https address.
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "сервер перенаправил запрос на адрес не по https";
        case CURLE_URL_MALFORMAT:
            return "неверный адрес";
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return "сервер ответил не по протоколу HTTP";
        case CURLE_BAD_CONTENT_ENCODING:
            return "ответ сервера сжат неизвестным способом";
        case CURLE_FILESIZE_EXCEEDED:
            return "ответ сервера слишком большой";
        case CURLE_PROXY:
            return "прокси-сервер отклонил запрос";
        case CURLE_OUT_OF_MEMORY:
            return "не хватает памяти";
        // libcurl reports these when the program's own callback stops a transfer or does not
        // accept all the data, so the text speaks of an interruption and not of a network fault.
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WRITE_ERROR:
            return "запрос прерван";
        case CURLE_FAILED_INIT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return "не удалось подготовить подключение к сети";
        // A result without a text of its own keeps its number, so it can still be identified: 9
        // gives "сетевая ошибка 9".
        default:
            return "сетевая ошибка " + std::to_string(curl_code);
    }
}

}  // namespace vozor
