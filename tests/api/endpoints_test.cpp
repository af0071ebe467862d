// What each endpoint puts on the wire: method, path, query, headers and the JSON body text
// (member order included).

#include <nlohmann/json.hpp>

#include "api/endpoints.h"
#include "support/gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "api/technical_info.h"
#include "portal_fixture.h"
#include "support/mute_bus.h"

namespace vozor {
namespace {

// The session as stored once the store's writer has written what is queued.
AuthSession stored_session(const SettingsStore& store) {
    // Saves are queued on the writer, so a read without this flush could see the session from
    // before them. A flush that does not finish within 30 seconds fails the test, but the load
    // below still runs.
    EXPECT_TRUE(store.writer->flush(std::chrono::seconds(30)));
    return load_session(store);
}

using fakeportal::Reply;

// One row of the wire table: the call to make, the request the portal must then have received, and
// the reply it gives. Rows are filled by position, so the order of the fields matters, and
// trailing fields left out of a row keep their defaults.
struct EndpointCase {
    std::string name;
    std::function<bool(ApiClient&)> call;  // true on success
    std::string method;
    std::string path;
    std::string query;
    // Exact body text; empty for none. "{TI}" stands for a fresh technical-info object.
    std::string body;
    // The fixture starts out signed in, so false checks that a token the client does hold is left
    // out of the request.
    bool bearer = true;
    Reply reply = Reply::json(200, "{}");
};

// Keeps test names short: a case prints as its name.
void PrintTo(const EndpointCase& c, std::ostream* os) {
    *os << c.name;
}

// Swaps the first {TI}, four characters long, for technical info collected at the moment of
// comparison; text without the mark comes back unchanged. The client collects its own copy when it
// sends, so the exact comparison relies on both collections giving the same text.
std::string with_technical_info(std::string body) {
    auto at = body.find("{TI}");
    if (at != std::string::npos) {
        body.replace(at, 4, collect_technical_info().dump());
    }
    return body;
}

// The canned answers must parse into the type their call returns. Otherwise the call fails and the
// row stops before its request is looked at.
const std::string kTicketJson =
    R"({"id":42,"subject":"S","description":"D","status":"Открыта","statusId":1,"priority":"Normal","comments":[],"attachments":[],"watchers":[]})";
const std::string kCommentJson = R"({"id":1,"body":"x","isInternal":false})";
const std::string kProfileJson =
    R"({"username":"ivanov","email":"e@x.ru","organizationName":"O","telegramPersonalEnabled":false})";

// Many inputs carry outer blanks on purpose, and the expected text shows what becomes of them: the
// login name loses even a no-break space, while passwords go out as typed. A blank search sends no
// query at all; a real one is trimmed and percent-encoded, with a space as %20, a plus as %2B and
// -._~ left as they are. Body members stand in alphabetical order, and since whole strings are
// compared, another order would fail the row.
std::vector<EndpointCase> endpoint_cases() {
    return {
        {"Login",
         [](ApiClient& c) { return api_login(c, "  ivanov\u00a0", " secret ").has_value(); },
         "POST", "/api/auth/login", "", R"({"password":" secret ","username":"ivanov"})", false,
         Reply::json(200, test::auth_json("a", "r"))},
        {"Logout", [](ApiClient& c) { return test::sign_out_and_revoke(c).has_value(); }, "POST",
         "/api/auth/logout", "", R"({"refreshToken":"refresh-1"})"},
        {"Register",
         [](ApiClient& c) {
             // The blank sixth value and the empty seventh both go out as null, not as empty
             // strings. The two passwords differ and are still sent, so a mismatch does not stop
             // the request on the client's side.
             return api_register(c, {" petrov ", " p@x.ru ", " p ", " q ", " 7701 ", "   ", ""})
                 .has_value();
         },
         "POST", "/api/auth/register", "",
         R"({"displayName":null,"email":"p@x.ru","organizationInn":"7701","password":" p ","passwordConfirm":" q ","phone":null,"username":"petrov"})",
         false},
        {"ForgotPassword",
         [](ApiClient& c) { return api_forgot_password(c, " ivanov ").has_value(); }, "POST",
         "/api/auth/forgot-password", "", R"({"emailOrUsername":"ivanov"})", false},
        {"TicketList", [](ApiClient& c) { return api_list_tickets(c, std::nullopt).has_value(); },
         "GET", "/api/tickets", "", "", true, Reply::json(200, "[]")},
        {"TicketListBlankSearch",
         [](ApiClient& c) { return api_list_tickets(c, " \t ").has_value(); }, "GET",
         "/api/tickets", "", "", true, Reply::json(200, "[]")},
        {"TicketListSearch",
         [](ApiClient& c) { return api_list_tickets(c, "  два слова + & -._~ ").has_value(); },
         "GET", "/api/tickets",
         "search=%D0%B4%D0%B2%D0%B0%20%D1%81%D0%BB%D0%BE%D0%B2%D0%B0%20%2B%20%26%20-._~", "", true,
         Reply::json(200, "[]")},
        {"TicketDetail", [](ApiClient& c) { return api_get_ticket(c, 42).has_value(); }, "GET",
         "/api/tickets/42", "", "", true, Reply::json(200, kTicketJson)},
        {"CreateTicketBare",
         [](ApiClient& c) {
             // The three empty values are category, due date and watchers. The first two become
             // null, the watchers an empty array.
             return api_create_ticket(c, {" Тема ", " Описание ", "Normal", {}, {}, {}})
                 .has_value();
         },
         "POST", "/api/tickets", "",
         R"({"categoryId":null,"description":"Описание","dueAt":null,"priority":"Normal","subject":"Тема","technicalInfo":{TI},"watcherIds":[]})",
         true, Reply::json(200, R"({"id":5})")},
        {"CreateTicketFull",
         [](ApiClient& c) {
             // Watcher ids keep the order given, 9 before 4, and the due date passes through as
             // text with its offset unchanged.
             return api_create_ticket(c, {"S", "D", "High", 3, "2026-12-20T10:00:00+03:00", {9, 4}})
                 .has_value();
         },
         "POST", "/api/tickets", "",
         R"({"categoryId":3,"description":"D","dueAt":"2026-12-20T10:00:00+03:00","priority":"High","subject":"S","technicalInfo":{TI},"watcherIds":[9,4]})",
         true, Reply::json(200, R"({"id":5})")},
        {"AddComment",
         [](ApiClient& c) { return api_add_comment(c, 42, "  текст  ", false).has_value(); },
         "POST", "/api/tickets/42/comments", "",
         R"({"body":"текст","isInternal":false,"technicalInfo":{TI}})", true,
         Reply::json(200, kCommentJson)},
        {"SaveProfile",
         [](ApiClient& c) { return api_save_profile(c, " Иван ", "   ", " Инженер ").has_value(); },
         "PUT", "/api/profile", "", R"({"displayName":"Иван","phone":null,"position":"Инженер"})",
         true, Reply::json(200, kProfileJson)},
        {"ChangePassword",
         [](ApiClient& c) { return api_change_password(c, " c ", " n ", " n ").has_value(); },
         "POST", "/api/profile/password", "",
         R"({"confirmPassword":" n ","currentPassword":" c ","newPassword":" n "})", true,
         Reply::json(204, "")},
        {"UnreadCount", [](ApiClient& c) { return api_unread_count(c).has_value(); }, "GET",
         "/api/notifications/unread-count", "", "", true, Reply::json(200, R"({"count":3})")},
        {"NotificationsPage",
         [](ApiClient& c) { return api_list_notifications(c, false, 200).has_value(); }, "GET",
         "/api/notifications", "unread=false&unreadOnly=false&limit=200", ""},
        {"NotificationsOfTicket",
         [](ApiClient& c) { return api_list_notifications(c, true, 200).has_value(); }, "GET",
         "/api/notifications", "unread=true&unreadOnly=true&limit=200", ""},
        {"FirstPoll", [](ApiClient& c) { return api_poll_notifications(c, 0, 50).has_value(); },
         "GET", "/api/notifications/poll", "sinceId=0&limit=50", ""},
        {"MarkRead",
         [](ApiClient& c) {
             return api_mark_notifications_read(c, {3, 9}).has_value();
         },
         "POST", "/api/notifications/read", "", R"({"ids":[3,9]})"},
        {"ReadAll",
         [](ApiClient& c) {
             // Paths are given without the /api prefix that the portal sees. An empty JSON object
             // is sent as the body {}, whereas the std::nullopt of the GET rows sends neither a
             // body nor a Content-Type.
             return api_send(c, ApiMethod::Post, "/notifications/read-all", JsonBody::object(),
                             true)
                 .has_value();
         },
         "POST", "/api/notifications/read-all", "", "{}"},
        {"TelegramTest",
         [](ApiClient& c) {
             return api_send(c, ApiMethod::Post, "/profile/telegram/test", JsonBody::object(), true)
                 .has_value();
         },
         "POST", "/api/profile/telegram/test", "", "{}"},
        {"TelegramConnect",
         [](ApiClient& c) {
             return request_telegram_connect(c, ApiMethod::Post, "/profile/telegram/connect",
                                             JsonBody::object(), true, true)
                 .has_value();
         },
         "POST", "/api/profile/telegram/connect", "", "{}"},
        {"PresencePing", [](ApiClient& c) { return api_presence_ping(c, "windows").has_value(); },
         "POST", "/api/presence/ping", "", R"({"clientType":"windows","technicalInfo":{TI}})"},
        {"Categories",
         [](ApiClient& c) {
             return request_category_list(c, ApiMethod::Get, "/meta/categories", std::nullopt, true,
                                          true)
                 .has_value();
         },
         "GET", "/api/meta/categories", "", "", true, Reply::json(200, R"([{"id":1,"name":"A"}])")},
        {"Profile",
         [](ApiClient& c) {
             return request_profile(c, ApiMethod::Get, "/profile", std::nullopt, true, true)
                 .has_value();
         },
         "GET", "/api/profile", "", "", true, Reply::json(200, kProfileJson)},
        {"Watchers",
         [](ApiClient& c) {
             return request_user_list(c, ApiMethod::Get, "/tickets/watchers", std::nullopt, true,
                                      true)
                 .has_value();
         },
         "GET", "/api/tickets/watchers", "", "", true,
         Reply::json(200, std::string("[") + test::kUserJson + "]")},
        {"Files",
         [](ApiClient& c) {
             return request_file_list(c, ApiMethod::Get, "/files", std::nullopt, true, true)
                 .has_value();
         },
         "GET", "/api/files", "", "", true,
         Reply::json(200, R"([{"id":1,"title":"T","fileName":"a.pdf"}])")},
        {"PortalInfoWithoutToken",
         [](ApiClient& c) {
             // The first flag decides about the token: false here goes with no Authorization
             // header, while the other rows that call such a request function pass true and expect
             // the header.
             return request_portal_info(c, ApiMethod::Get, "/meta/portal", std::nullopt, false,
                                        true)
                 .has_value();
         },
         "GET", "/api/meta/portal", "", "", false},
    };
}

// Joins the portal fixture with the table; gtest makes a new fixture object for each row, so no
// row depends on the one before it.
class EndpointWireTest : public test::PortalTest,
                         public ::testing::WithParamInterface<EndpointCase> {};

TEST_P(EndpointWireTest, SendsWhatThePortalExpects) {
    const EndpointCase& c = GetParam();
    portal.set_reply(c.method, c.path, c.reply);
    // The reply has to be in place before this call. A row whose call fails stops here, since its
    // request may not have been sent.
    ASSERT_TRUE(c.call(*client));
    auto requests = portal.requests();
    // Guards the index below, and also catches an extra request behind the expected one, such as a
    // token refresh or a retry.
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.path, c.path);
    EXPECT_EQ(sent.query, c.query);
    EXPECT_EQ(sent.header("User-Agent"), "RurozevuDozedu");
    if (c.bearer) {
        EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
    } else {
        // std::nullopt means that the header is absent, which is stricter than an empty value.
        EXPECT_EQ(sent.header("Authorization"), std::nullopt);
    }
    if (c.body.empty()) {
        // A request without a body must not announce a content type either, so both are checked
        // together.
        EXPECT_EQ(sent.body, "");
        EXPECT_EQ(sent.header("Content-Type"), std::nullopt);
    } else {
        EXPECT_EQ(sent.body, with_technical_info(c.body));
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
    }
}

// The row names become part of the test names, so gtest needs them to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Endpoints, EndpointWireTest, ::testing::ValuesIn(endpoint_cases()),
                         [](const auto& info) { return info.param.name; });

class EndpointTest : public test::PortalTest {};

TEST_F(EndpointTest, LoginStoresAndSavesTheSession) {
    portal.set_reply("POST", "/api/auth/login", Reply::json(200, test::auth_json("a2", "r2")));
    auto answer = api_login(*client, "ivanov", "secret");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // Memory and store are checked apart, because the session in memory is current as soon as the
    // call returns, while the stored copy is written later by the writer.
    AuthSession now = session_now();
    EXPECT_EQ(now.access_token, "a2");
    EXPECT_EQ(now.refresh_token, "r2");
    ASSERT_TRUE(now.user.has_value());
    EXPECT_EQ(now.user->username, "ivanov");
    AuthSession stored = stored_session(store);
    EXPECT_EQ(stored.access_token, "a2");
    EXPECT_EQ(stored.refresh_token, "r2");
}

// Signing in has to work even when tokens cannot be protected for storage. They then live in
// memory only, while the user part of the session is still saved.
TEST_F(EndpointTest, LoginWithASecretServiceThatNeverAnswers) {
    test::MuteBus bus;
    ASSERT_TRUE(bus.listening());
    // The protector is exchanged first and the client is then made anew from this store, so that
    // the sign-in below saves through the new protector.
    store.protector =
        std::make_shared<platform::SecretServiceProtector>(std::chrono::milliseconds(300));
    client = api_client_new(settings, session, store);
    EXPECT_EQ(stored_session(store).access_token, std::nullopt);

    portal.set_reply("POST", "/api/auth/login", Reply::json(200, test::auth_json("a2", "r2")));
    ASSERT_TRUE(api_login(*client, "ivanov", "secret").has_value());
    EXPECT_EQ(session_now().access_token, "a2");
    // Nothing is stored in the clear for want of a key.
    AuthSession stored = stored_session(store);
    EXPECT_EQ(stored.access_token, std::nullopt);
    EXPECT_EQ(stored.refresh_token, std::nullopt);
    ASSERT_TRUE(stored.user.has_value());

    portal.set_reply("GET", "/api/tickets", Reply::json(200, "[]"));
    // A further call shows that the token kept in memory is really used, although the store has
    // none.
    ASSERT_TRUE(api_list_tickets(*client, std::nullopt).has_value());
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets").at(0).header("Authorization"), "Bearer a2");
}

TEST_F(EndpointTest, FailedLoginStoresNothing) {
    // On this endpoint a 401 means wrong credentials, not an expired token. It must not set off a
    // refresh, and the session from before the attempt stays in place.
    portal.set_reply("POST", "/api/auth/login", Reply::json(401, ""));
    auto answer = api_login(*client, "ivanov", "wrong");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Неверный логин и/или пароль!");
    EXPECT_EQ(session_now().access_token, "access-1");
    EXPECT_TRUE(portal.requests_to("POST", "/api/auth/refresh").empty());
}

TEST_F(EndpointTest, LoginAnsweredAfterTheAddressChangedKeepsNoTokens) {
    // The user points the client at another portal while the sign-in is under way.
    portal.set_handler("POST", "/api/auth/login", [this](const fakeportal::RecordedRequest&) {
        // Changing the address inside the handler puts the change after the request was sent and
        // before its answer arrives, without depending on timing.
        set_base_url("https://other.example");
        return Reply::json(200, test::auth_json("a2", "r2"));
    });
    auto answer = api_login(*client, "ivanov", "secret");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Нужно войти заново.");
    // The answer is dropped as a whole: the earlier token is still there, and the new one belongs
    // to a portal that the client no longer points at.
    EXPECT_EQ(session_now().access_token, "access-1");
    EXPECT_NE(stored_session(store).access_token, "a2");
}

// A saved address ends the session only when it names another portal: an address that an
// earlier version stored as typed, or with the scheme it put before a typed one, names the
// portal that it is saved as now.
TEST_F(EndpointTest, OnlyAnotherPortalEndsTheSession) {
    const struct {
        std::string_view stored;
        std::string_view saved;
        bool ends;
    } cases[] = {
        {"HTTPS://host", "https://host", false},
        {"https://HTTP://host", "https://host", false},
        {"https://https://host:8443/a", "https://host:8443/a", false},
        {"http://host", "https://host", false},
        {"host", "https://host", false},
        {" https://host\t", "https://host", false},
        {"https://host", "https://other", true},
        {"https://host", "https://host:8443", true},
        {"https://host:8443", "https://host:9443", true},
        {"https://host", "https://host/helpdesk", true},
        {"HTTPS://host/a", "https://host/b", true},
        {"", "https://host", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " -> " + std::string(c.saved));
        set_base_url(std::string(c.stored));
        {
            // The tokens are put back for each row, because a row that ends the session clears
            // them. The inner scope gives up the lock before the settings change works on the same
            // session.
            std::lock_guard lock(session->mutex);
            session->value.access_token = "access-1";
            session->value.refresh_token = "refresh-1";
        }
        const std::optional<EndedSession> ended =
            apply_settings_change(*client, SettingsChange{.change = [&](AppSettings& app) {
                app.base_url = std::string(c.saved);
            }});
        // The returned value and the cleared refresh token must tell the same story: with ends
        // true there is an EndedSession and no token, with ends false it is the other way round.
        EXPECT_EQ(ended.has_value(), c.ends);
        EXPECT_EQ(session_now().refresh_token.has_value(), !c.ends);
    }
    // Waits for the saves that the rows have queued, so that none is still pending when the test
    // ends.
    EXPECT_TRUE(store.writer->flush(std::chrono::seconds(30)));
}

TEST_F(EndpointTest, LogoutClearsTheSessionWhateverTheAnswer) {
    {
        std::lock_guard lock(session->mutex);
        // A value other than zero, so that the zero found after the sign-out proves a reset and
        // not an untouched default.
        session->value.last_notification_id = 12;
    }
    portal.set_reply("POST", "/api/auth/logout", Reply::json(500, ""));
    auto outcome = test::sign_out_and_revoke(*client);
    // The 500 is reported to the caller, but it does not undo the sign-out: the checks below find
    // the session cleared in memory and in the store.
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "Ошибка сервера.");
    AuthSession now = session_now();
    EXPECT_EQ(now.access_token, std::nullopt);
    EXPECT_EQ(now.refresh_token, std::nullopt);
    EXPECT_EQ(now.user, std::nullopt);
    // The kept id belongs to the user that left.
    EXPECT_EQ(now.last_notification_id, 0);
    // An absent token and an empty one both count as cleared in the store.
    EXPECT_EQ(stored_session(store).refresh_token.value_or(""), "");
    EXPECT_EQ(stored_session(store).last_notification_id, 0);
}

TEST_F(EndpointTest, LogoutWithoutRefreshTokenSendsNothing) {
    // An empty refresh token is treated like a missing one: there is nothing to revoke, so the
    // sign-out succeeds and clears the access token without calling the portal.
    for (std::optional<std::string> token :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        {
            std::lock_guard lock(session->mutex);
            session->value.access_token = "access-1";
            session->value.refresh_token = token;
        }
        EXPECT_TRUE(test::sign_out_and_revoke(*client).has_value());
        EXPECT_EQ(session_now().access_token, std::nullopt);
    }
    // Requests add up over both rounds, so one check at the end covers them.
    EXPECT_TRUE(portal.requests().empty());
}

TEST_F(EndpointTest, LogoutToUnreachablePortal) {
    // Port 1 of the local machine normally has no listener, so the connection fails quickly and
    // without leaving the machine.
    set_base_url("https://127.0.0.1:1");
    auto outcome = test::sign_out_and_revoke(*client);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "Сервер не отвечает. Проверьте подключение к сети.");
    // Losing the connection must not keep the user signed in, so the token is gone despite the
    // error.
    EXPECT_EQ(session_now().refresh_token, std::nullopt);
}

// Serves both outcomes: `text` is the returned value where the call succeeds and the error where
// the portal refuses.
struct TextAnswerCase {
    std::string name;
    std::string reply;
    std::string text;
};

TEST_F(EndpointTest, RegistrationAndRecoveryTexts) {
    // A message is used when it is a string, even an empty one. A number, an array in place of the
    // object, or no message at all gives the fixed text instead.
    const std::vector<TextAnswerCase> registration = {
        {"message", R"({"message":"Заявка принята"})", "Заявка принята"},
        {"empty message", R"({"message":""})", ""},
        {"number", R"({"message":5})", "Регистрация завершена. Проверьте почту."},
        {"array", R"(["x"])", "Регистрация завершена. Проверьте почту."},
        {"nothing", R"({})", "Регистрация завершена. Проверьте почту."},
    };
    for (const auto& c : registration) {
        SCOPED_TRACE(c.name);
        portal.set_reply("POST", "/api/auth/register", Reply::json(200, c.reply));
        auto text = api_register(*client, {"u", "e", "p", "p", "1", "", ""});
        ASSERT_TRUE(text.has_value()) << text.error();
        EXPECT_EQ(*text, c.text);
    }
    // The email comes first: it is trimmed and put into the sentence, and the message beside it is
    // ignored. With a blank email the trimmed message is used, and with neither the sentence
    // without an address.
    const std::vector<TextAnswerCase> recovery = {
        {"both", R"({"email":" a@x.ru ","message":"m"})",
         "Письмо с инструкцией отправлено на \"a@x.ru\"."},
        {"blank email", R"({"email":"  ","message":" m "})", "m"},
        {"neither", R"({})", "Письмо с инструкцией отправлено."},
    };
    for (const auto& c : recovery) {
        SCOPED_TRACE(c.name);
        portal.set_reply("POST", "/api/auth/forgot-password", Reply::json(200, c.reply));
        auto text = api_forgot_password(*client, "ivanov");
        ASSERT_TRUE(text.has_value()) << text.error();
        EXPECT_EQ(*text, c.text);
    }
}

TEST_F(EndpointTest, NewTicketIdFromTheAnswer) {
    struct Case {
        std::string reply;
        std::optional<std::int64_t> id;
    };
    // An id at the top level wins over nested ones, so the first row gives 5. Only a JSON integer
    // that fits into 64 bits counts: the string "5" is passed over for the 7 in data, and 1.0 for
    // the 8 in result. 9223372036854775808 is one more than the largest signed 64-bit value, so
    // that row has no usable id.
    const std::vector<Case> cases = {
        {R"({"id":5,"ticket":{"id":6},"data":{"id":7}})", 5},
        {R"({"id":"5","data":{"id":7}})", 7},
        {R"({"ticket":{"id":1.0},"result":{"id":8}})", 8},
        {R"({"data":{"id":9223372036854775808}})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"([1])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        portal.set_reply("POST", "/api/tickets", Reply::json(200, c.reply));
        auto id = api_create_ticket(*client, {"S", "D", "Low", {}, {}, {}});
        if (c.id) {
            ASSERT_TRUE(id.has_value()) << id.error();
            EXPECT_EQ(*id, *c.id);
        } else {
            // The status is 200, yet without a usable id the call has to fail, since there is no
            // ticket number to return.
            ASSERT_FALSE(id.has_value());
            EXPECT_EQ(id.error(), "Неверный ответ сервера.");
        }
    }
}

TEST_F(EndpointTest, KeptNotificationIdFollowsThePortal) {
    struct Step {
        std::string reply;
        std::int64_t kept;
    };
    // The steps build on each other and must stay in this order. With lastId 0 the highest id in
    // the list is kept, here 9, although it is neither last nor unread. An empty list with lastId
    // 0 then leaves 9 alone. A lastId other than zero is taken as it is: 12 without any
    // notifications, then 7, although that is lower than both the kept 12 and the listed 9.
    const std::vector<Step> steps = {
        {R"({"lastId":0,"notifications":[{"id":3,"isRead":false},{"id":9,"isRead":true},{"id":4,"isRead":false}]})",
         9},
        {R"({"lastId":0,"notifications":[]})", 9},
        {R"({"lastId":12,"notifications":[]})", 12},
        {R"({"lastId":7,"notifications":[{"id":9,"isRead":false}]})", 7},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reply);
        portal.set_reply("GET", "/api/notifications/poll", Reply::json(200, step.reply));
        auto answer = api_poll_notifications(*client, last_notification_id(*client), 50);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(last_notification_id(*client), step.kept);
    }
    EXPECT_EQ(stored_session(store).last_notification_id, 7);
    portal.set_reply("GET", "/api/notifications/poll", Reply::json(500, ""));
    // A failed poll must leave the kept id alone, or the next one would ask from the wrong place.
    EXPECT_FALSE(api_poll_notifications(*client, 7, 50).has_value());
    EXPECT_EQ(last_notification_id(*client), 7);
}

TEST_F(EndpointTest, AHugeNotificationIdIsLeftAtTheNextAnswer) {
    // This is the largest signed 64-bit value. If the kept id could only grow, no later answer
    // could replace it, and every further poll would ask for notifications above it.
    constexpr const char* kPoison = R"({"lastId":9223372036854775807,"notifications":[]})";
    portal.set_reply("GET", "/api/notifications/poll", Reply::json(200, kPoison));
    ASSERT_TRUE(api_poll_notifications(*client, last_notification_id(*client), 50).has_value());
    ASSERT_EQ(last_notification_id(*client), INT64_MAX);

    // After a restart the poll asks from the kept id, and an answer below it is taken.
    auto restarted = api_client_new(settings, make_shared_locked(stored_session(store)), store);
    ASSERT_EQ(last_notification_id(*restarted), INT64_MAX);
    // This answer has no notifications member at all and is still accepted, so lastId alone is
    // enough to move the kept id.
    portal.set_reply("GET", "/api/notifications/poll", Reply::json(200, R"({"lastId":3})"));
    ASSERT_TRUE(api_poll_notifications(*restarted, last_notification_id(*restarted), 50));
    EXPECT_EQ(portal.requests_to("GET", "/api/notifications/poll").back().query,
              "sinceId=9223372036854775807&limit=50");
    EXPECT_EQ(last_notification_id(*restarted), 3);
    EXPECT_EQ(stored_session(store).last_notification_id, 3);
    // The portal gives the same answer again; this poll is made for its query, which must now
    // start from 3.
    ASSERT_TRUE(api_poll_notifications(*restarted, last_notification_id(*restarted), 50));
    EXPECT_EQ(portal.requests_to("GET", "/api/notifications/poll").back().query,
              "sinceId=3&limit=50");

    // A sign-out forgets it, as does a new sign-in.
    ASSERT_EQ(last_notification_id(*client), INT64_MAX);
    portal.set_reply("POST", "/api/auth/logout", Reply::json(200, "{}"));
    ASSERT_TRUE(test::sign_out_and_revoke(*client).has_value());
    EXPECT_EQ(stored_session(store).last_notification_id, 0);
    portal.set_reply("POST", "/api/auth/login", Reply::json(200, test::auth_json("a2", "r2")));
    ASSERT_TRUE(api_login(*client, "ivanov", "secret").has_value());
    EXPECT_EQ(last_notification_id(*client), 0);

    // A poll answered after a sign-out and a new sign-in keeps nothing either.
    test::Gate gate;
    // The answer is held back until the gate opens, which keeps this poll under way while the
    // session changes around it.
    portal.set_handler("GET", "/api/notifications/poll", gate.hold(Reply::json(200, kPoison)));
    // Earlier polls are already on record, so the loop below waits for one more than this count.
    const std::size_t polls = portal.requests_to("GET", "/api/notifications/poll").size();
    // The call blocks until its answer is released, so it needs a thread of its own while this one
    // signs out and in.
    std::thread poll([&] { (void)api_poll_notifications(*client, 0, 50); });
    // The sign-out may start only once the portal has the request. Otherwise the poll could begin
    // after the new sign-in and its answer would rightly be kept.
    while (portal.requests_to("GET", "/api/notifications/poll").size() < polls + 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(test::sign_out_and_revoke(*client).has_value());
    portal.set_reply("POST", "/api/auth/login", Reply::json(200, test::auth_json("a3", "r3")));
    ASSERT_TRUE(api_login(*client, "ivanov", "secret").has_value());
    // Opened only after the new sign-in, so that the answer reaches a client whose session is no
    // longer the one that asked.
    gate.open();
    // The join comes before the checks: without it they could run before the late answer was
    // handled and pass for the wrong reason.
    poll.join();
    EXPECT_EQ(last_notification_id(*client), 0);
    EXPECT_EQ(stored_session(store).last_notification_id, 0);

    // Dropping the late answer must not block the new session, whose own poll moves the id from 0
    // to 5.
    portal.set_reply("GET", "/api/notifications/poll", Reply::json(200, R"({"lastId":5})"));
    ASSERT_TRUE(api_poll_notifications(*client, 0, 50).has_value());
    EXPECT_EQ(portal.requests_to("GET", "/api/notifications/poll").back().query,
              "sinceId=0&limit=50");
    EXPECT_EQ(last_notification_id(*client), 5);
}

// A 2xx answer that says it failed is a refusal, whatever else it carries.
TEST_F(EndpointTest, RefusingAnswersOfRegistrationAndRecovery) {
    const std::string refused = "Сервер отклонил запрос. Проверьте введенные данные.";
    // Each row is tried on both endpoints and must give the same error. A known code is found in
    // message or in errors.code and turned into its own text; without one the general refusal is
    // used. The row with an email matters for recovery, where an email would otherwise produce the
    // text that a letter was sent.
    const std::vector<TextAnswerCase> cases = {
        {"code in message", R"({"ok":false,"message":"email_taken"})", "Email уже используется."},
        {"success false alone", R"({"success":false})", refused},
        {"user not found", R"({"success":false,"message":"user_not_found"})",
         "Пользователь не найден!"},
        {"with an email", R"({"success":false,"email":"a@x.ru"})", refused},
        {"code in errors", R"({"ok":false,"errors":{"code":"user_not_found"}})",
         "Пользователь не найден!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.set_reply("POST", "/api/auth/register", Reply::json(200, c.reply));
        portal.set_reply("POST", "/api/auth/forgot-password", Reply::json(200, c.reply));
        auto registered = api_register(*client, {"u", "e", "p", "p", "1", "", ""});
        // The streamed value is read only when the assertion fails, which is just when there is a
        // value to print.
        ASSERT_FALSE(registered.has_value()) << *registered;
        EXPECT_EQ(registered.error(), c.text);
        auto recovered = api_forgot_password(*client, "ivanov");
        ASSERT_FALSE(recovered.has_value()) << *recovered;
        EXPECT_EQ(recovered.error(), c.text);
    }
}

TEST_F(EndpointTest, PresencePingCarriesItsClientTypeTwice) {
    portal.set_reply("POST", "/api/presence/ping", Reply::json(200, "{}"));
    // A client type unlike the usual one shows that it also replaces the clientType inside
    // technicalInfo, while platform stays "windows". The PresencePing row passes "windows" because
    // its expected body is filled with technical info collected without naming a client type.
    ASSERT_TRUE(api_presence_ping(*client, "linux-test").has_value());
    auto body = nlohmann::json::parse(portal.requests().at(0).body);
    EXPECT_EQ(body["clientType"], "linux-test");
    EXPECT_EQ(body["technicalInfo"]["clientType"], "linux-test");
    EXPECT_EQ(body["technicalInfo"]["platform"], "windows");
}

}  // namespace
}  // namespace vozor
