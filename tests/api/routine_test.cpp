// The request routine against the fake portal: addresses, error texts, answer decoding,
// time-out and refused connections.

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/endpoints.h"
#include "api/error_texts.h"
#include "clock_hold.h"
#include "fake_portal.h"
#include "portal_fixture.h"
#include "support/portal_clock.h"

namespace vozor {
namespace {

using fakeportal::Reply;

// Both build_url alone and whole calls such as api_list_tickets and api_login are expected to give
// this text unchanged, so a refused scheme looks the same wherever it is found out.
constexpr const char* kSchemeRefused =
    "Адрес сервера должен начинаться с https://. Проверьте адрес сервера в настройках.";
// This is the no-answer text of the requests that decode an answer. api_send has a shorter one
// without the advice about the network, so the tests spell that one out where they need it.
constexpr const char* kNoAnswer = "Сервер не отвечает. Проверьте подключение к сети.";

// Adds one shared check to PortalTest, which supplies the portal, the client and set_base_url. The
// base address must be set before the check is called.
class RoutineTest : public test::PortalTest {
protected:
    // The request routine and api_send (to `send_path`) fail with their no-answer texts.
    void expect_no_answer_texts(const std::string& send_path) {
        // A failed ASSERT here returns from this helper alone, and the calling test goes on. Each
        // ASSERT stands before the error() call that needs a failed result.
        auto count = api_unread_count(*client);
        ASSERT_FALSE(count.has_value());
        EXPECT_EQ(count.error(), kNoAnswer);
        // The same broken connection is tried through the status-only path. `send_path` carries no
        // "/api", since the client puts that in front of it.
        auto sent = api_send(*client, ApiMethod::Post, send_path, JsonBody::object(), true);
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error(), "Сервер не отвечает.");
    }
};

// The rules the rows pin down: blanks around the base and slashes at its end go; "/api" is added
// unless the base already ends in it; a path without a leading slash gets one; a missing scheme or
// http becomes https. Another scheme is refused.
TEST_F(RoutineTest, BuildsAddresses) {
    struct Case {
        std::string base;
        std::string path;
        std::string address;  // empty: refused
    };
    const std::vector<Case> cases = {
        {"https://h.example", "/tickets", "https://h.example/api/tickets"},
        {"https://h.example/", "/tickets", "https://h.example/api/tickets"},
        {"https://h.example///", "/tickets", "https://h.example/api/tickets"},
        {"https://h.example/api", "/tickets", "https://h.example/api/tickets"},
        {"https://h.example/api/", "/meta/portal", "https://h.example/api/meta/portal"},
        {"https://h.example/API", "/files", "https://h.example/API/api/files"},
        {"https://h.example/api", "tickets", "https://h.example/api/tickets"},
        {"https://h.example/api", "", "https://h.example/api/"},
        {" https://h.example/x ", "/files", "https://h.example/x/api/files"},
        {"HTTPS://h.example", "/files", "https://h.example/api/files"},
        {"h.example:8443", "/tickets", "https://h.example:8443/api/tickets"},
        {"http://h.example", "/tickets", "https://h.example/api/tickets"},
        {"", "/tickets", "/api/tickets"},
        {"ftp://h.example", "/tickets", ""},
    };
    // The trace names the base and path in a failure message. A failed ASSERT ends the whole test,
    // so the rows after it are not tried.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + " + " + c.path);
        set_base_url(c.base);
        auto address = build_url(*client, c.path);
        if (c.address.empty()) {
            ASSERT_FALSE(address.has_value());
            EXPECT_EQ(address.error(), kSchemeRefused);
        } else {
            ASSERT_TRUE(address.has_value()) << address.error();
            EXPECT_EQ(*address, c.address);
        }
    }
}

TEST_F(RoutineTest, PlainHttpPortalIsReachedOverHttpsOtherSchemesAreRefused) {
    portal.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, R"({"count":3})"));
    // The port is the one the portal serves over https. The call can succeed only if the client
    // replaces the http scheme and keeps the host and the port.
    set_base_url("http://127.0.0.1:" + std::to_string(portal.port()));
    auto count = api_unread_count(*client);
    ASSERT_TRUE(count.has_value()) << count.error();
    EXPECT_EQ(*count, 3);
    // One recorded request means that the answer came at the first attempt, with no token refresh
    // and no repeat.
    ASSERT_EQ(portal.requests().size(), 1u);

    // Forgetting the request above lets the last check of this test speak for the ftp calls alone.
    portal.clear_requests();
    set_base_url("ftp://127.0.0.1:" + std::to_string(portal.port()));
    auto tickets = api_list_tickets(*client, std::nullopt);
    ASSERT_FALSE(tickets.has_value());
    EXPECT_EQ(tickets.error(), kSchemeRefused);
    // Login takes the same way through the address check, so the user name and password stay in
    // the client: the portal records nothing.
    auto login = api_login(*client, "ivanov", "secret");
    ASSERT_FALSE(login.has_value());
    EXPECT_EQ(login.error(), kSchemeRefused);
    EXPECT_TRUE(portal.requests().empty());
}

TEST_F(RoutineTest, NoServerAddressSendsNothing) {
    // An empty base is not a refused scheme (BuildsAddresses shows it giving "/api/..."), so the
    // texts expected are those of a server that does not answer.
    set_base_url("");
    expect_no_answer_texts("/notifications/read-all");
}

TEST_F(RoutineTest, RefusedConnectionTexts) {
    // Port 1 on the loopback address is expected to have no listener. The system then refuses the
    // connection at once, and the test does not wait for a time-out.
    set_base_url("https://127.0.0.1:1");
    expect_no_answer_texts("/profile/telegram/test");
}

// A portal whose certificate names localhost alone: reached as 127.0.0.1 it is refused with the
// client's own texts and nothing reaches it; reached as localhost it answers.
TEST_F(RoutineTest, APortalUnderANameItsCertificateLacksIsRefused) {
    // A second portal beside the fixture's, because the certificate is chosen when a portal is
    // made. It has its own CA file, port and list of requests.
    fakeportal::FakePortal named("DNS:localhost");
    // Without this check the refusals below could pass for the wrong reason, with nothing
    // listening on the port at all.
    ASSERT_TRUE(named.running());
    ::setenv("SSL_CERT_FILE", named.ca_file().c_str(), 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // The client is made anew once the variables above are set, so that it works with this
    // portal's CA file. NO_PROXY keeps both names away from a proxy the environment may set.
    client = api_client_new(settings, session, store);
    // The good answers are in place before the refused calls. If the client did not compare the
    // name, those calls would succeed and the expectations would fail.
    named.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, R"({"count":3})"));
    named.set_reply("POST", "/api/notifications/read-all", Reply::json(200, "{}"));
    named.set_reply("GET", "/api/files/5/download", Reply::bytes("file"));
    const std::string port = std::to_string(named.port());

    // The portal, port and CA are the same as in the second half of the test. The host name is the
    // one difference, so it alone decides the outcome.
    set_base_url("https://127.0.0.1:" + port);
    expect_no_answer_texts("/notifications/read-all");
    // A download reports the same refused handshake with a text of its own instead of the
    // no-answer texts.
    auto saved =
        api_download_file_to(*client, "/files/5/download", "f.txt", portal.scratch_folder());
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Не удалось скачать файл.");
    // The handshake comes before any HTTP data, so a refused certificate means that no path, token
    // or body has left the client.
    EXPECT_TRUE(named.requests().empty());

    // This is the control for the refusals above: the client and the portal are unchanged, so the
    // CA itself was acceptable and the name was the cause.
    set_base_url("https://localhost:" + port);
    auto named_count = api_unread_count(*client);
    ASSERT_TRUE(named_count.has_value()) << named_count.error();
    EXPECT_EQ(*named_count, 3);
}

// The portal client as the program builds it, on a clock the portal moves while the client
// waits: the answer head within 20 s of the request, then its body within 20 s of the head.
class TimeOutTest : public test::PortalTest {
protected:
    // Relies on being called after construction. During the PortalTest constructor a call would
    // not reach this override, and `clock` would not exist yet. The limits are counted on that
    // clock, so 20 s of waiting costs no such wall time.
    http::ClientOptions options() override { return test::portal_options_on(clock); }

    // A hold left waiting by a failed check ends before the portal goes.
    void TearDown() override {
        clock->end_waits();
        test::PortalTest::TearDown();
    }

    // `first` and `rest` ({"count":7} unless given), its head `head_after` after the request
    // arrived and, unless `body_after` is zero, the end of its body `body_after` after the head.
    fakeportal::Handler late(std::chrono::milliseconds head_after,
                             std::chrono::milliseconds body_after,
                             const std::string& first = R"({"count":)",
                             const std::string& rest = "7}") {
        // Zero stands for one move, after which the head and the whole body go out together.
        // late(20500ms, 0ms) therefore tests the head's limit alone.
        if (body_after == std::chrono::milliseconds(0)) {
            return fakeportal::answered_after_moving(clock, head_after,
                                                     Reply::json(200, first + rest));
        }
        // The reply given here has an empty body and serves as the head. `first` and `rest` are
        // passed separately, so that the clock can move between them.
        return fakeportal::answered_in_two_moves(clock, head_after, body_after,
                                                 Reply::json(200, ""), first, rest);
    }

    // Shared with the client, which outlives this class's members.
    std::shared_ptr<fakeportal::ManualClock> clock = std::make_shared<fakeportal::ManualClock>();
};

TEST_F(TimeOutTest, AHeadOrABodyPastTwentySecondsFails) {
    using namespace std::chrono_literals;
    // The values lie half a second to each side of the 20 s limit. "both in time" takes 19.5 +
    // 19.5 = 39 s in all and still succeeds, which shows two separate limits and not one for the
    // whole exchange.
    const struct {
        const char* what;
        std::chrono::milliseconds head_after;
        std::chrono::milliseconds body_after;
        const char* request_failure;  // none: the count arrives
        const char* send_failure;     // none: sent; its answer's body is not read, nor held
    } cases[] = {
        {"both in time", 19500ms, 19500ms, nullptr, nullptr},
        {"a late head", 20500ms, 0ms, kNoAnswer, "Сервер не отвечает."},
        {"a late body", 0ms, 20500ms, "Неверный ответ сервера.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The handlers are replaced for each row, since the delays are fixed when a handler is
        // made.
        portal.set_handler("GET", "/api/notifications/unread-count",
                           late(c.head_after, c.body_after));
        // `{}` is a zero `body_after`, so this answer comes in a single move. In the row "a late
        // body" its head is due after 0 s, and the send succeeds while the count beside it fails.
        portal.set_handler("POST", "/api/notifications/read-all", late(c.head_after, {}));
        // The text tells which limit ran out. With no head the server counts as silent; with a
        // head but an unfinished body the answer counts as a bad one.
        auto count = api_unread_count(*client);
        if (c.request_failure == nullptr) {
            ASSERT_TRUE(count.has_value()) << count.error();
            EXPECT_EQ(*count, 7);
        } else {
            ASSERT_FALSE(count.has_value());
            EXPECT_EQ(count.error(), c.request_failure);
        }
        auto sent =
            api_send(*client, ApiMethod::Post, "/notifications/read-all", JsonBody::object(), true);
        if (c.send_failure == nullptr) {
            EXPECT_TRUE(sent.has_value()) << sent.error();
        } else {
            ASSERT_FALSE(sent.has_value());
            EXPECT_EQ(sent.error(), c.send_failure);
        }
    }
}

// The portal's name, asked with no token, from an address that answers "302" 10 s after the
// request: the exchange follows it, and the head of the answer is still due within 20 s of the
// request, its body within 20 s of that head.
TEST_F(TimeOutTest, ARedirectsHeadIsNotTheAnswersHead) {
    using namespace std::chrono_literals;
    Reply moved;
    moved.status = 302;
    // The address is relative, so the client has to resolve it against the address it asked before
    // it can follow.
    moved.headers = {{"Location", "/api/meta/portal-moved"}};
    // The redirect takes 10 s in every row and is set once. The rows below vary just what comes
    // after it.
    portal.set_handler("GET", "/api/meta/portal",
                       fakeportal::answered_after_moving(clock, 10s, moved));
    // The first 20 bytes are {"organizationName": and are all ASCII. A cut there leaves both parts
    // whole as text, but the first is not complete JSON.
    const std::string body = R"({"organizationName":"Вектор"})";
    // The head's limit is counted from the first request: 10 + 9.5 = 19.5 s is in time and 10 +
    // 10.5 = 20.5 s is late. The body's limit starts afresh at the final head, so 19.5 s after
    // that head still passes, though 39 s have gone by since the request.
    const struct {
        const char* what;
        std::chrono::milliseconds head_after;  // of the redirect
        std::chrono::milliseconds body_after;  // of the head; zero: with the head
        std::size_t with_head;                 // bytes of the body with the head, unless all
        const char* failure;                   // none: the name arrives
    } cases[] = {
        {"a head in time", 9500ms, 0ms, 0, nullptr},
        {"a late head", 10500ms, 0ms, 0, kNoAnswer},
        {"a body in time", 9500ms, 19500ms, 20, nullptr},
        {"a late body", 9500ms, 20500ms, 20, "Неверный ответ сервера."},
        {"a bare head, then the body in time", 9500ms, 19500ms, 0, nullptr},
        {"a bare head, then a late body", 9500ms, 20500ms, 0, "Неверный ответ сервера."},
    };
    std::size_t followed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // When `body_after` is zero, late() joins the two parts again, so the cut at `with_head`
        // does not matter for those rows. With a cut at 0 the first part is empty and the head
        // arrives bare.
        portal.set_handler("GET", "/api/meta/portal-moved",
                           late(c.head_after, c.body_after, body.substr(0, c.with_head),
                                body.substr(c.with_head)));
        // This call sends no token, so the redirect may be followed.
        // RedirectsAreNotFollowedWithCredentials covers the calls where it may not.
        auto info = api_portal_info(*client);
        if (c.failure == nullptr) {
            ASSERT_TRUE(info.has_value()) << info.error();
            EXPECT_EQ(info->organization_name, "Вектор");
        } else {
            ASSERT_FALSE(info.has_value());
            EXPECT_EQ(info.error(), c.failure);
        }
        // The portal's list is not cleared between rows, so the expected number grows by one each
        // time. It also shows that a failed row reached the second address, and did so once.
        EXPECT_EQ(portal.requests_to("GET", "/api/meta/portal-moved").size(), ++followed);
    }
}

// `authorised` chooses the request as well as the route, and the text can depend on it: a 401 with
// an empty body asks the user to log in again when a token was sent, and speaks of a wrong login
// or password when none was.
struct ErrorCase {
    int status;
    std::string body;
    bool authorised;
    std::string text;
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter
// of a failed test. It must stay in the same namespace as ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.status << " " << c.body;
}

// PortalTest is already a test fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second ::testing::Test base.
class ErrorTextTest : public test::PortalTest, public ::testing::WithParamInterface<ErrorCase> {};

// An authorised request goes to a route that answers the same every time (so the retry after
// the refresh sees it too); a request without token goes to another.
TEST_P(ErrorTextTest, MapsTheFailedAnswer) {
    const ErrorCase& c = GetParam();
    Reply reply = Reply::json(c.status, c.body);
    // The content type follows the first byte, so a row needs no field for it. The check for an
    // empty body comes first because front() on an empty string is undefined.
    if (!c.body.empty() && c.body.front() == '<') {
        reply.content_type = "text/html";
    }
    portal.set_reply("GET", "/api/notifications/unread-count", reply);
    portal.set_reply("GET", "/api/meta/portal", reply);
    ApiResult<void> outcome;
    if (c.authorised) {
        auto answer = api_unread_count(*client);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.text);
    } else {
        // The fifth argument, `false`, makes this the request without a token. The path is given
        // without "/api", while the reply above is set under the full one.
        auto answer =
            request_portal_info(*client, ApiMethod::Get, "/meta/portal", std::nullopt, false, true);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.text);
    }
}

// Expected when the error object can be read but its message is no known code. Codes in `message`
// must match closely: "Email_taken" and " email_taken" both end here.
const std::string kCheckInput = "Сервер вернул ошибку. Проверьте введенные данные.";
// Expected when the body is valid JSON but not a usable error: null, a list, a number, `errors` as
// a list, or a `status` that is not an integer, such as "404" or 404.0.
const std::string kUnhandled = "Не удалось обработать ошибку сервера.";
// The general text, for statuses without a text of their own (502, 503, 504), for a body that is
// neither JSON nor HTML, and for a blank `code`. The redirect test expects it for a 307 as well.
const std::string kFailed = "Не удалось выполнить запрос к серверу.";

// What the body says comes before the HTTP status: a 400 whose body holds "status":403 gets the
// text for 403. An unknown `code` is quoted back to the user ("abc"), while an unknown `message`
// is not. `code` is trimmed before it is looked up. A `message` that is not a string is passed
// over in favour of `error`. The credentials phrase is found inside a longer sentence and in any
// case.
INSTANTIATE_TEST_SUITE_P(
    ByStatusCodeAndMessage, ErrorTextTest,
    ::testing::Values(
        ErrorCase{400, "", true, "Некорректные данные запроса."},
        ErrorCase{401, "", true, "Нужно войти заново."},
        ErrorCase{401, "", false, "Неверный логин и/или пароль!"},
        ErrorCase{403, "", true, "Недостаточно прав."},
        ErrorCase{404, " \n", true, "Ресурс не найден."},
        ErrorCase{408, "", true, "Сервер не отвечает."},
        ErrorCase{500, "", true, "Ошибка сервера."}, ErrorCase{502, "", true, kFailed},
        ErrorCase{503, "", false, kFailed}, ErrorCase{504, "", true, kFailed},
        ErrorCase{502, "<html><body>Bad Gateway</body></html>", true,
                  "Сервер вернул некорректный ответ."},
        ErrorCase{500, "Bad Gateway", true, kFailed}, ErrorCase{400, "null", true, kUnhandled},
        ErrorCase{400, "[1]", true, kUnhandled}, ErrorCase{400, "5", true, kUnhandled},
        ErrorCase{400, R"({"message":"email_taken"})", true, "Email уже используется."},
        ErrorCase{400, R"({"message":"Email_taken"})", true, kCheckInput},
        ErrorCase{400, R"({"message":" email_taken"})", true, kCheckInput},
        ErrorCase{400, R"({"code":" email_taken "})", true, "Email уже используется."},
        ErrorCase{400, R"({"message":""})", true, kCheckInput},
        ErrorCase{400, R"({"message":"UNAUTHORIZED"})", true, "Нужно войти заново."},
        ErrorCase{400, R"({"error":"Login: Invalid Credentials given"})", false,
                  "Неверный логин и/или пароль!"},
        ErrorCase{403, R"({"message":"invalid_credentials"})", true,
                  "Неверный логин и/или пароль!"},
        ErrorCase{400, R"({"code":"abc"})", true, "Неизвестная ошибка сервера: abc."},
        ErrorCase{400, R"({"code":"  "})", true, kFailed},
        ErrorCase{400, R"({"errors":{"code":["email_invalid"]}})", true, "Некорректный email."},
        ErrorCase{400, R"({"errors":{"password":["x"],"email":["email_taken"]}})", true,
                  "Email уже используется."},
        ErrorCase{400, R"({"errors":["email_taken"]})", true, kUnhandled},
        ErrorCase{400, R"({"errors":{"count":3},"status":403})", true, "Недостаточно прав."},
        ErrorCase{400, R"({"status":404})", true, "Ресурс не найден."},
        ErrorCase{400, R"({"status":"404"})", true, kUnhandled},
        ErrorCase{400, R"({"status":404.0})", true, kUnhandled},
        ErrorCase{400, R"({"status":1000,"title":"Oops"})", true, kCheckInput},
        ErrorCase{400, R"({"message":5,"error":"token_invalid"})", true,
                  "Токен недействителен или просрочен."},
        ErrorCase{400, R"({"message":"username_or_password_requred"})", false,
                  "Имя пользователя и пароль обязательны для заполнения!"},
        ErrorCase{400, R"({"message":"attachment_max_count_exceeded"})", true,
                  "Превышено максимальное количество файлов-вложений"}));

// `count` decides which half of a row is used: with a value the call must succeed and `text` is
// ignored, without one it must fail with `text`. `name` becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct AnswerCase {
    std::string name;
    std::string body;
    std::optional<std::int64_t> count;  // the value, or
    std::string text;                   // the failure text
};

// Prints the name alone, since some bodies hold control characters, a byte order mark or line
// breaks.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class AnswerDecodingTest : public test::PortalTest,
                           public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerDecodingTest, ReadsBareOrEnveloped) {
    const AnswerCase& c = GetParam();
    // The status is 200 for every row, so any failure comes from reading the body and not from the
    // status.
    portal.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, c.body));
    auto answer = api_unread_count(*client);
    if (c.count) {
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(*answer, *c.count);
    } else {
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.text);
    }
}

// Expected for a 200 answer that cannot be read as the wanted value and names no error itself.
const std::string kBadAnswer = "Неверный ответ сервера.";

// `data` is looked at before `result`. A false `ok` or `success` at the top level refuses the
// answer even when a usable count stands beside it, but the same flag deeper inside is ignored. A
// blank `message` gives way to `error`. In a 200 answer `errors.code` counts as a string and not
// as a list, unlike the failed statuses above. A byte order mark is skipped; no-break spaces are
// not treated as blanks.
INSTANTIATE_TEST_SUITE_P(
    TwoHundredAnswers, AnswerDecodingTest,
    ::testing::Values(
        AnswerCase{"Bare", R"({"count":3})", 3, ""},
        AnswerCase{"Empty", "", std::nullopt, kBadAnswer},
        AnswerCase{"Blank", " \r\n\t ", std::nullopt, kBadAnswer},
        AnswerCase{"Html", "\r\n\r\n<!DOCTYPE html><html></html>", std::nullopt,
                   "Сервер вернул HTML вместо JSON. Проверьте адрес сервера в настройках."},
        AnswerCase{"InData", R"({"data":{"count":4}})", 4, ""},
        AnswerCase{"DataBeforeResult", R"({"result":{"count":5},"data":{"count":4}})", 4, ""},
        AnswerCase{"InResult", R"({"result":{"count":5}})", 5, ""},
        AnswerCase{"Refused", R"({"success":false})", std::nullopt,
                   "Сервер отклонил запрос. Проверьте введенные данные."},
        AnswerCase{"OkAlone", R"({"ok":true})", std::nullopt, kBadAnswer},
        AnswerCase{"MessageCode", R"({"ok":false,"message":"email_taken"})", std::nullopt,
                   "Email уже используется."},
        AnswerCase{"BlankMessageThenError", R"({"message":" ","error":"email_taken"})",
                   std::nullopt, "Email уже используется."},
        AnswerCase{"ErrorsCode", R"({"errors":{"code":"user_not_found"}})", std::nullopt,
                   "Пользователь не найден!"},
        AnswerCase{"RefusedWithTheRecord", R"({"count":3,"success":false})", std::nullopt,
                   "Сервер отклонил запрос. Проверьте введенные данные."},
        AnswerCase{"RefusedWithData", R"({"ok":false,"data":{"count":4},"error":"email_taken"})",
                   std::nullopt, "Email уже используется."},
        AnswerCase{"SuccessTrue", R"({"success":true,"data":{"count":4}})", 4, ""},
        AnswerCase{"FalseElsewhere", R"({"count":2,"x":{"ok":false}})", 2, ""},
        AnswerCase{"ErrorsCodeList", R"({"errors":{"code":["user_not_found"]},"ok":false})",
                   std::nullopt, "Сервер отклонил запрос. Проверьте введенные данные."},
        AnswerCase{"ByteOrderMark", "\xEF\xBB\xBF{\"count\":6}", 6, ""},
        AnswerCase{"NoBreakSpaces", "\u00a0{\"count\":6}\u00a0", std::nullopt, kBadAnswer},
        AnswerCase{"WrongKind", R"({"count":"6"})", std::nullopt, kBadAnswer},
        AnswerCase{"Malformed", R"({"count":)", std::nullopt, kBadAnswer}),
    [](const auto& info) { return info.param.name; });

// A record whose members are all optional still reads a refusing envelope as the envelope.
TEST_F(RoutineTest, AllOptionalRecordAndEnvelopes) {
    struct Case {
        std::string body;
        std::optional<std::string> organization;  // read as a record with this name, or
        std::string text;                         // refused with this text
    };
    // With no required member, {"success":false} would also decode as an empty PortalInfo, so the
    // refusal has to be looked for first. The last row has a real name next to the refusal, and
    // the refusal still wins.
    const std::vector<Case> cases = {
        {R"({"organizationName":"ООО"})", "ООО", ""},
        {R"({"data":{"organizationName":"ООО"}})", "ООО", ""},
        {R"({"success":false})", std::nullopt,
         "Сервер отклонил запрос. Проверьте введенные данные."},
        {R"({"organizationName":"ООО","success":false,"message":"user_not_found"})", std::nullopt,
         "Пользователь не найден!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        portal.set_reply("GET", "/api/meta/portal", Reply::json(200, c.body));
        auto info =
            request_portal_info(*client, ApiMethod::Get, "/meta/portal", std::nullopt, false, true);
        if (c.organization) {
            ASSERT_TRUE(info.has_value()) << info.error();
            EXPECT_EQ(info->organization_name, c.organization);
        } else {
            ASSERT_FALSE(info.has_value());
            EXPECT_EQ(info.error(), c.text);
        }
    }
}

// The four records with no required member: an answer that only says it succeeded is the
// empty record; one that says it failed, or names an error, stays a refusal.
TEST_F(RoutineTest, AllOptionalRecordsTakeAnAcknowledgementForTheEmptyRecord) {
    const std::string refused = "Сервер отклонил запрос. Проверьте введенные данные.";
    struct Case {
        std::string body;
        std::optional<std::string> text;  // the failure text; none: the empty record
    };
    // A true flag is what makes an empty record acceptable; null `data` and `result`, a blank
    // `error` and an empty `errors` do not spoil it. One false flag outweighs a true one.
    // {"data":null} has no flag at all, so it is a bad answer and not an empty record.
    const std::vector<Case> cases = {
        {R"({"success":true})", std::nullopt},
        {R"({"ok":true})", std::nullopt},
        {R"({"ok":true,"success":true,"data":null,"result":null})", std::nullopt},
        {R"({"success":true,"error":" ","errors":[]})", std::nullopt},
        {R"({"success":false})", refused},
        {R"({"ok":true,"success":false})", refused},
        {R"({"success":true,"error":"email_taken"})", "Email уже используется."},
        {R"({"ok":true,"errors":{"code":"user_not_found"}})", "Пользователь не найден!"},
        {R"({"data":null})", kBadAnswer},
        {R"({"error":" "})", kBadAnswer},
    };
    // The lambda is generic because the four requests return different types. They share one route
    // and one set of bodies, so the record type is the one thing that differs between the runs.
    const auto check = [&](auto request, const auto& empty, const char* name) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + c.body);
            portal.set_reply("GET", "/api/reply", Reply::json(200, c.body));
            auto answer = request(*client, ApiMethod::Get, "/reply", std::nullopt, true, true);
            if (!c.text) {
                // A failed ASSERT leaves the lambda and not the test, so the other record types
                // are still checked.
                ASSERT_TRUE(answer.has_value()) << answer.error();
                EXPECT_TRUE(*answer == empty);
            } else {
                ASSERT_FALSE(answer.has_value());
                EXPECT_EQ(answer.error(), *c.text);
            }
        }
    };
    // A default-made record is the expected empty one. The comparison covers whatever its ==
    // compares, so a member filled in by mistake would show.
    check(request_forgot_password, ForgotPasswordResponse{}, "recovery");
    check(request_telegram_connect, TelegramConnectResponse{}, "telegram");
    check(request_portal_info, PortalInfo{}, "portal");
    check(request_notification_list, NotificationListResponse{}, "notifications");
}

TEST_F(RoutineTest, JsonValueAnswers) {
    struct Case {
        std::string body;
        std::string failure;  // empty: the value
    };
    const std::string refused = "Сервер отклонил запрос. Проверьте введенные данные.";
    // A request for plain JSON accepts any valid value, even null or a list, where a record would
    // be refused. The refusing envelope is still recognised, also with an "id" beside the flag.
    for (const auto& c : std::vector<Case>{
             {"[1,2]", ""},
             {R"({"ok":true,"id":3})", ""},
             {"null", ""},
             {"", kBadAnswer},
             {"{bad", kBadAnswer},
             {R"({"ok":false})", refused},
             {R"({"success":false,"id":3})", refused},
             {R"({"ok":false,"message":"email_taken"})", "Email уже используется."}}) {
        SCOPED_TRACE(c.body);
        portal.set_reply("POST", "/api/tickets", Reply::json(200, c.body));
        auto value = request_json_value(*client, ApiMethod::Post, "/tickets", JsonBody::object(),
                                        true, true);
        // The rows compare success with failure and the failure's text. The value itself is not
        // looked at.
        EXPECT_EQ(value.has_value(), c.failure.empty());
        if (!c.failure.empty()) {
            EXPECT_EQ(value.error(), c.failure);
        }
    }
}

TEST_F(RoutineTest, AnswerPastTheCapIsRefused) {
    Reply huge;
    // One byte past the limit is the smallest body that must be refused.
    huge.generated_bytes = http::kMaxAnswerBody + 1;
    portal.set_reply("GET", "/api/tickets", huge);
    // The same size with a failed status: the text about the size takes the place of the usual
    // "Ошибка сервера." for a 500.
    huge.status = 500;
    portal.set_reply("GET", "/api/files", huge);
    const std::string text = "Ответ сервера слишком большой.";
    auto tickets = api_list_tickets(*client, std::nullopt);
    ASSERT_FALSE(tickets.has_value());
    EXPECT_EQ(tickets.error(), text);
    auto files = request_file_list(*client, ApiMethod::Get, "/files", std::nullopt, true, true);
    ASSERT_FALSE(files.has_value());
    EXPECT_EQ(files.error(), text);
    // At the cap it is read as usual.
    Reply exact;
    // The brackets count too, so 1 + (cap - 2) + 1 is exactly the cap. The blanks between them are
    // legal JSON, and the body reads as an empty list.
    exact.body = "[" + std::string(http::kMaxAnswerBody - 2, ' ') + "]";
    portal.set_reply("GET", "/api/tickets", exact);
    auto at_cap = api_list_tickets(*client, std::nullopt);
    ASSERT_TRUE(at_cap.has_value()) << at_cap.error();
    EXPECT_TRUE(at_cap->empty());
}

TEST_F(RoutineTest, SendIsStatusOnly) {
    portal.set_reply("POST", "/api/profile/telegram/disconnect", Reply::json(204, ""));
    EXPECT_TRUE(
        api_send(*client, ApiMethod::Post, "/profile/telegram/disconnect", JsonBody::object(), true)
            .has_value());
    // The same kind of body under a 200 makes a decoding request complain about HTML. Here the
    // status is enough, so the body does not matter.
    portal.set_reply("POST", "/api/profile/telegram/disconnect", Reply::json(200, "<html>"));
    EXPECT_TRUE(
        api_send(*client, ApiMethod::Post, "/profile/telegram/disconnect", JsonBody::object(), true)
            .has_value());
    // A failed status is still turned into the text the other requests give for it.
    portal.set_reply("POST", "/api/profile/telegram/disconnect", Reply::json(500, ""));
    auto failed = api_send(*client, ApiMethod::Post, "/profile/telegram/disconnect",
                           JsonBody::object(), true);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Ошибка сервера.");
}

TEST_F(RoutineTest, BodyDecodedByItsCharset) {
    // These six bytes spell "Привет" in windows-1251 and are not valid UTF-8, so a client that
    // passed over the charset could not arrive at the expected text.
    Reply reply = Reply::json(200, "{\"message\":\"\xCF\xF0\xE8\xE2\xE5\xF2\"}");
    reply.content_type = "application/json; charset=windows-1251";
    portal.set_reply("POST", "/api/auth/register", reply);
    // The field values are fillers. What is checked is the `message` of the answer, which the call
    // returns as its text.
    auto text = api_register(*client, {"u", "e", "p", "p", "1", "", ""});
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, "Привет");
}

TEST_F(RoutineTest, RedirectsAreNotFollowedWithCredentials) {
    // A client that follows a 307 repeats the method and the body, so the login's password would
    // be sent a second time to the new address.
    Reply moved = Reply::json(307, "");
    // The target is on the same portal, so the rule holds even when the redirect does not lead to
    // another host.
    moved.headers = {{"Location", portal.base_url() + "/api/elsewhere"}};
    portal.set_reply("POST", "/api/auth/login", moved);
    portal.set_reply("GET", "/api/tickets", moved);
    auto login = api_login(*client, "ivanov", "secret");
    ASSERT_FALSE(login.has_value());
    EXPECT_EQ(login.error(), kFailed);
    EXPECT_FALSE(api_list_tickets(*client, std::nullopt).has_value());
    // Both methods are checked, because a client might turn the POST into a GET when it follows.
    // The failures above alone would not show that no second request was made.
    EXPECT_TRUE(portal.requests_to("POST", "/api/elsewhere").empty());
    EXPECT_TRUE(portal.requests_to("GET", "/api/elsewhere").empty());
}

// Why a transfer failed, in the user's words; an unknown server's advice names what the user
// can check: the update server's field, or nothing of the settings for the feed's package.
TEST(TransferFailureTexts, TheAdviceFollowsWhereTheAddressCameFrom) {
    // The source changes the text where the server's name cannot be resolved, since that text
    // carries advice. The rows for a bad certificate, a failed handshake and a cut answer state
    // the cause and give no advice.
    const struct {
        int code;
        AddressSource source;
        const char* text;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, AddressSource::update_server_setting,
         "сервер не найден, проверьте подключение к сети и поле «Сервер обновлений» в настройках"},
        {CURLE_COULDNT_RESOLVE_HOST, AddressSource::update_feed,
         "сервер не найден, проверьте подключение к сети; адрес пакета задает сервер обновлений, "
         "в настройках его не изменить"},
        {CURLE_PEER_FAILED_VERIFICATION, AddressSource::update_feed,
         "сертификат сервера не прошел проверку"},
        {CURLE_SSL_CONNECT_ERROR, AddressSource::update_server_setting,
         "не удалось установить защищенное соединение с сервером"},
        {CURLE_PARTIAL_FILE, AddressSource::update_feed, "ответ сервера пришел не полностью"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transfer_failure_text(c.code, c.source), c.text) << c.code;
    }
}

}  // namespace
}  // namespace vozor
