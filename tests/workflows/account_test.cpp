// The profile, Telegram and notification workflows through MainWindow's
// callbacks with no QML loaded, against the fake portal and the real portal
// client, for a signed-in user.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "fake_portal.h"
#include "flow_support.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/user_session.h"
#include "support/gate.h"
#include "support/wait_until.h"
#include "workflows/account.h"
#include "workflows/register.h"

namespace vozor {
namespace {

using fakeportal::RecordedRequest;
using fakeportal::Reply;
using nlohmann::json;

// Tests the account workflows from click to screen. A test puts canned replies on the fake portal,
// calls a MainWindow method as a button would, lets the work finish with settle(), then checks
// both the requests the portal recorded and the properties the window now shows. The fixture
// starts the portal, builds a signed-in client and a context around the window, and registers the
// handlers before a test acts. Where a test needs a request still in flight, a route waits on a
// shared gate until the test opens it. Two parameterised suites run one body over a table of
// buttons.
constexpr const char* kProfileJson =
    R"({"username":"ivanov","email":"ivanov@example.ru","organizationName":"ООО Ромашка",)"
    R"("displayName":"Иван","phone":"+7 900","position":"Инженер","telegramPersonalEnabled":false})";

// Parses the shared profile and replaces one flag, so the replies for a linked and an unlinked
// user differ in nothing else.
std::string profile_json(bool telegram_linked) {
    json profile = json::parse(kProfileJson);
    profile["telegramPersonalEnabled"] = telegram_linked;
    return profile.dump();
}

// Ids run from 1 in title order whatever last_id is: {"A"} with 41 gives one item with id 1 beside
// "lastId":41. A test can so tell the reply's own cursor from the highest id in its rows.
std::string notifications_json(const std::vector<std::string>& titles, int last_id) {
    // An explicit array, because a default json value would be dumped as null when there are no
    // titles.
    json list = json::array();
    int id = 1;
    for (const std::string& title : titles) {
        // Each inner pair starts with a string, so the library builds one object here and not an
        // array of arrays.
        list.push_back({{"id", id++}, {"title", title}, {"message", "m"}, {"isRead", false}});
    }
    return json{{"count", titles.size()}, {"notifications", list}, {"lastId", last_id}}.dump();
}

using test::Gate;
using test::wait_until;

class AccountFlow : public test::FlowTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test goes on
        // against a portal that did not start.
        ASSERT_TRUE(portal.running());
        store = test::portal_store(portal, 0x31);
        client = test::signed_in_client(portal, store);
        ctx = test::workflow_context(window, client);
        // Records the address in place of opening it, so a test can compare exactly what would
        // have been opened, and in what order.
        ctx.hooks->open_url = [this](const QString& address) { opened.push_back(address); };
        register_workflow_handlers(ctx);
        window.set_signed_in(true);
        // Starts away from the profile page, so that a test's switch to ProfilePage is a real
        // change of page.
        window.set_current_page(MainWindow::TicketsPage);
        // A default answer for the reads that opening the profile page or connecting Telegram sets
        // off. A later set_reply or hold for the same method and path takes its place.
        portal.set_reply("GET", "/api/profile", Reply::json(200, profile_json(false)));
    }

    void TearDown() override {
        // The gate opens before settle(), because a handler still blocked on it would keep its
        // request from finishing. This matters most when an ASSERT ended the test before its own
        // gate.open().
        gate.open();
        settle();
    }

    // Takes the path without "/api" and matches it whole, with the query left out:
    // "/notifications" counts the list request sent with "unread=false&...", but not
    // "/notifications/unread-count".
    std::size_t count_of(const std::string& method, const std::string& path) const {
        return portal.requests_to(method, "/api" + path).size();
    }

    // A route that holds its requests until the gate opens.
    void hold(const std::string& method, const std::string& path, Reply reply) {
        // The reply is captured by value because the handler runs after hold() has returned. Once
        // the gate is open, later requests to the route pass straight through, so a test need not
        // replace the handler.
        portal.set_handler(method, "/api" + path, [this, reply](const RecordedRequest&) {
            gate.wait();
            return reply;
        });
    }

    // Declared first and so destroyed last: the client, the window and the context go before the
    // portal they talk to.
    fakeportal::FakePortal portal;
    std::shared_ptr<ApiClient> client;
    MainWindow window;
    AppContext ctx;
    // One gate serves every held route of a test, so opening it releases them all together.
    Gate gate;
    std::vector<QString> opened;
};

// Trimming touches only what is sent: " Иван " goes out as "Иван" while the field keeps its
// blanks. A value with nothing left after trimming becomes JSON null, both for three spaces and
// for a null QString.
TEST_F(AccountFlow, SaveSendsTrimmedValuesAndKeepsWhatWasTyped) {
    portal.set_reply("PUT", "/api/profile", Reply::json(200, profile_json(false)));
    window.set_profile_display_name(QStringLiteral(" Иван "));
    window.set_profile_phone(QStringLiteral("   "));
    window.set_profile_position(QString());
    window.set_profile_message(QStringLiteral("старое"));
    window.save_profile();
    // Checked before settle(), so the old message has to go at the click and not with the answer.
    EXPECT_EQ(window.profile_message(), QString());
    settle();

    const auto sent = portal.requests_to("PUT", "/api/profile");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body),
              json::parse(R"({"displayName":"Иван","phone":null,"position":null})"));
    EXPECT_EQ(window.profile_display_name(), QStringLiteral(" Иван "));
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Информация"));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Профиль сохранен"));
    // The outcome went to the dialog alone; the page's own message stays empty after a success.
    EXPECT_EQ(window.profile_message(), QString());
}

// Each button's outcome goes to the message dialog; Telegram's status moves
// only where the portal confirms it.
struct ActionCase {
    // Also becomes the generated test's name, so it may hold only letters, digits and underscores
    // and must be unique within its suite.
    const char* name;
    void (MainWindow::*raise)();
    const char* method;
    const char* path;
    // In AccountActions a 200 is answered with the body "{}", other statuses with an empty one.
    int status;
    const char* title;
    const char* message;
    // The status expected at the end, when it was "Подключено" at the start.
    const char* telegram_status_after;
};

// WithParamInterface adds GetParam() to a fixture that already derives from a test class, so both
// suites can share AccountFlow.
class AccountActions : public AccountFlow, public ::testing::WithParamInterface<ActionCase> {};

// The status starts as connected, so a row that expects it unchanged shows that a failure did not
// reset it. For disconnect, a 200 ends at "Не подключено" while a 500 leaves "Подключено".
TEST_P(AccountActions, ReportOutcomeInTheDialog) {
    const ActionCase& c = GetParam();
    window.set_telegram_status(QStringLiteral("Подключено"));
    portal.set_reply(c.method, std::string("/api") + c.path,
                     Reply::json(c.status, c.status == 200 ? "{}" : ""));
    // The status check after a connect finds the link made.
    portal.set_reply("GET", "/api/profile", Reply::json(200, profile_json(true)));
    (window.*c.raise)();
    settle();
    // The method is part of the match: for a save this counts PUT /profile and leaves out a GET of
    // the same path.
    EXPECT_EQ(count_of(c.method, c.path), 1u);
    EXPECT_EQ(window.dialog_title(), QString::fromUtf8(c.title));
    EXPECT_EQ(window.dialog_message(), QString::fromUtf8(c.message));
    EXPECT_EQ(window.telegram_status(), QString::fromUtf8(c.telegram_status_after));
}

// The refusal text follows the status and not the button: 403 gives "Недостаточно прав." for both
// save and test, and 500 gives "Ошибка сервера." for connect and disconnect. Only disconnect_done
// moves the status. A successful save has its own test above.
INSTANTIATE_TEST_SUITE_P(
    Buttons, AccountActions,
    ::testing::Values(
        ActionCase{"save_refused", &MainWindow::save_profile, "PUT", "/profile", 403, "Ошибка",
                   "Недостаточно прав.", "Подключено"},
        ActionCase{"password_done", &MainWindow::change_password, "POST", "/profile/password", 200,
                   "Информация", "Пароль изменен", "Подключено"},
        ActionCase{"password_refused", &MainWindow::change_password, "POST", "/profile/password",
                   400, "Ошибка", "Некорректные данные запроса.", "Подключено"},
        ActionCase{"connect_done", &MainWindow::connect_telegram, "POST",
                   "/profile/telegram/connect", 200, "Информация", "Откройте Telegram",
                   "Подключено"},
        ActionCase{"connect_failed", &MainWindow::connect_telegram, "POST",
                   "/profile/telegram/connect", 500, "Ошибка", "Ошибка сервера.", "Подключено"},
        ActionCase{"disconnect_done", &MainWindow::disconnect_telegram, "POST",
                   "/profile/telegram/disconnect", 200, "Информация", "Telegram отключен",
                   "Не подключено"},
        ActionCase{"disconnect_failed", &MainWindow::disconnect_telegram, "POST",
                   "/profile/telegram/disconnect", 500, "Ошибка", "Ошибка сервера.", "Подключено"},
        ActionCase{"test_done", &MainWindow::test_telegram, "POST", "/profile/telegram/test", 200,
                   "Информация", "Тест отправлен", "Подключено"},
        ActionCase{"test_failed", &MainWindow::test_telegram, "POST", "/profile/telegram/test", 403,
                   "Ошибка", "Недостаточно прав.", "Подключено"}),
    [](const auto& info) { return std::string(info.param.name); });

// A click while the button's request runs sends nothing.
class OneRequestAtATime : public AccountFlow, public ::testing::WithParamInterface<ActionCase> {};

// Three clicks, two requests: the second click falls inside the first request, the third comes
// after its answer.
TEST_P(OneRequestAtATime, SecondClickSendsNothing) {
    const ActionCase& c = GetParam();
    hold(c.method, c.path, Reply::json(200, "{}"));
    (window.*c.raise)();
    // The portal must have recorded the first request before the second click, otherwise nothing
    // would prove that the two overlap.
    ASSERT_TRUE(wait_until([&] { return count_of(c.method, c.path) == 1; }));
    (window.*c.raise)();
    gate.open();
    settle();
    // Read after settle(), so a second request that had merely queued behind the first would show
    // up here as 2.
    EXPECT_EQ(count_of(c.method, c.path), 1u);
    // Free again once the answer is in.
    (window.*c.raise)();
    settle();
    EXPECT_EQ(count_of(c.method, c.path), 2u);
}

// The status and the three texts are not read by this suite, whose body holds a 200 for each
// button; only the name, the method pointer and the route matter.
INSTANTIATE_TEST_SUITE_P(
    Buttons, OneRequestAtATime,
    ::testing::Values(ActionCase{"save", &MainWindow::save_profile, "PUT", "/profile", 200, "", "",
                                 ""},
                      ActionCase{"password", &MainWindow::change_password, "POST",
                                 "/profile/password", 200, "", "", ""},
                      ActionCase{"connect", &MainWindow::connect_telegram, "POST",
                                 "/profile/telegram/connect", 200, "", "", ""},
                      ActionCase{"disconnect", &MainWindow::disconnect_telegram, "POST",
                                 "/profile/telegram/disconnect", 200, "", "", ""},
                      ActionCase{"test", &MainWindow::test_telegram, "POST",
                                 "/profile/telegram/test", 200, "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Holding the reply splits the test in two. The fields are checked while the request is in flight,
// which shows that the click empties them, and the body is checked afterwards, which shows that
// the typed values were taken first.
TEST_F(AccountFlow, PasswordIsSentAsTypedAndNotKept) {
    hold("POST", "/profile/password", Reply::json(400, ""));
    window.set_current_password(QStringLiteral(" old "));
    window.set_new_password(QStringLiteral("new pass"));
    window.set_password_repeat(QString());
    window.change_password();
    EXPECT_EQ(window.current_password(), QString());
    EXPECT_EQ(window.new_password(), QString());
    EXPECT_EQ(window.password_repeat(), QString());
    gate.open();
    settle();

    const auto sent = portal.requests_to("POST", "/api/profile/password");
    ASSERT_EQ(sent.size(), 1u);
    // Passwords go out untrimmed: " old " keeps both blanks. An empty repeat is sent as "" and not
    // as null, unlike an empty profile field.
    EXPECT_EQ(json::parse(sent[0].body),
              json::parse(R"({"currentPassword":" old ","newPassword":"new pass",)"
                          R"("confirmPassword":""})"));
    EXPECT_EQ(sent[0].header("User-Agent"), "RurozevuDozedu");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
    // A refusal does not bring them back.
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
    EXPECT_EQ(window.current_password(), QString());
}

// Leaving the page clears the three secrets only; the display name typed there is still in place
// afterwards.
TEST_F(AccountFlow, LeavingTheProfilePageEmptiesThePasswordFields) {
    window.set_current_page(MainWindow::ProfilePage);
    window.set_current_password(QStringLiteral("a"));
    window.set_new_password(QStringLiteral("b"));
    window.set_password_repeat(QStringLiteral("c"));
    window.set_profile_display_name(QStringLiteral("typed"));
    window.set_current_page(MainWindow::NotificationsPage);
    EXPECT_EQ(window.current_password(), QString());
    EXPECT_EQ(window.new_password(), QString());
    EXPECT_EQ(window.password_repeat(), QString());
    EXPECT_EQ(window.profile_display_name(), QStringLiteral("typed"));
    settle();
}

TEST_F(AccountFlow, OpeningTheProfilePageRefreshesOnlyTheTelegramStatus) {
    portal.set_reply("GET", "/api/profile", Reply::json(200, profile_json(true)));
    window.set_profile_display_name(QStringLiteral("typed"));
    window.set_current_page(MainWindow::ProfilePage);
    // Sets the page that is already open, which must not send a second request; the count below
    // stays at 1.
    window.set_current_page(MainWindow::ProfilePage);
    settle();
    EXPECT_EQ(count_of("GET", "/profile"), 1u);
    EXPECT_EQ(window.telegram_status(), QStringLiteral("Подключено"));
    EXPECT_EQ(window.profile_display_name(), QStringLiteral("typed"));
    // The reply holds a whole profile, but only its Telegram flag is taken: the login is still
    // empty and the typed name is untouched.
    EXPECT_EQ(window.profile_login(), QString());
}

// Whatever address comes back, the same message is shown and the profile is read exactly once. The
// status follows that read and not the connect's own success, so a 200 with the link not yet made
// still leaves "Не подключено".
TEST_F(AccountFlow, ConnectOpensOnlyAnHttpsAddressAndWaitsForTheLink) {
    struct Case {
        const char* reply;
        // Empty means that nothing may be opened.
        std::vector<QString> opened;
        bool linked;  // what the profile says right after
    };
    // The http address, the file address and the absent one all expect an empty list, though the
    // portal answered each with 200.
    const std::vector<Case> cases = {
        {R"({"botUsername":"bot","connectUrl":"https://t.me/bot?start=abc"})",
         {QStringLiteral("https://t.me/bot?start=abc")},
         false},
        {R"({"connectUrl":"https://t.me/bot?start=def"})",
         {QStringLiteral("https://t.me/bot?start=def")},
         true},
        {R"({"connectUrl":"http://t.me/bot"})", {}, false},
        {R"({"connectUrl":"file:///etc/passwd"})", {}, false},
        {R"({})", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Opened addresses and recorded requests pile up across rounds, so both are emptied to
        // keep each count at one.
        opened.clear();
        portal.clear_requests();
        // Set anew each round, because the linked case leaves "Подключено" behind.
        window.set_telegram_status(QStringLiteral("Не подключено"));
        window.set_profile_display_name(QStringLiteral("typed"));
        portal.set_reply("POST", "/api/profile/telegram/connect", Reply::json(200, c.reply));
        portal.set_reply("GET", "/api/profile", Reply::json(200, profile_json(c.linked)));
        window.connect_telegram();
        settle();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(window.dialog_message(), QStringLiteral("Откройте Telegram"));
        EXPECT_EQ(window.telegram_status(),
                  c.linked ? QStringLiteral("Подключено") : QStringLiteral("Не подключено"));
        EXPECT_EQ(window.profile_display_name(), QStringLiteral("typed"));
        EXPECT_EQ(count_of("GET", "/profile"), 1u);
        const auto sent = portal.requests_to("POST", "/api/profile/telegram/connect");
        ASSERT_EQ(sent.size(), 1u);
        // The request carries an empty JSON object, not an empty body.
        EXPECT_EQ(json::parse(sent[0].body), json::object());
    }
}

// A field edited while the profile loads keeps what was typed; a sign-out
// forgets the edit, so the next sign-in's profile fills every field.
TEST_F(AccountFlow, TheProfileFillsEveryFieldNotEditedSinceTheLastSignOut) {
    // Held so that the edit below falls between the request and its answer.
    hold("GET", "/profile", Reply::json(200, profile_json(false)));
    workflows::start_profile_load(ctx);
    window.edit_profile_position(QStringLiteral("Начальник"));
    gate.open();
    settle();
    EXPECT_EQ(window.profile_position(), QStringLiteral("Начальник"));
    // Protection is per field: the same reply that spared the position still fills the name.
    EXPECT_EQ(window.profile_display_name(), QStringLiteral("Иван"));

    sign_out_in_window(ctx, window);
    window.set_signed_in(true);
    // The gate is already open, so the same route answers this load without waiting.
    workflows::start_profile_load(ctx);
    settle();
    EXPECT_EQ(window.profile_position(), QStringLiteral("Инженер"));
    EXPECT_EQ(window.profile_display_name(), QStringLiteral("Иван"));
}

// The test never opens the profile page, so leaving that page cannot be what empties the fields.
TEST_F(AccountFlow, SignOutForgetsThePasswordFields) {
    window.set_current_password(QStringLiteral("a"));
    window.set_new_password(QStringLiteral("b"));
    window.set_password_repeat(QStringLiteral("c"));
    sign_out_in_window(ctx, window);
    EXPECT_EQ(window.current_password(), QString());
    EXPECT_EQ(window.new_password(), QString());
    EXPECT_EQ(window.password_repeat(), QString());
}

TEST_F(AccountFlow, UnreadCountSetsBadgeAndAFailureKeepsIt) {
    struct Case {
        const char* name;
        Reply reply;
        QString text;
        bool alert;
    };
    // A count of 1234 is shown in full, with no cap. Zero and -4 both clear the text and the
    // alert, while a 500 and a count that is not a number leave the "3" set before each load.
    const std::vector<Case> cases = {
        {"many", Reply::json(200, R"({"count":1234})"), QStringLiteral("1234"), true},
        {"failed", Reply::json(500, ""), QStringLiteral("3"), true},
        {"unreadable", Reply::json(200, R"({"count":"x"})"), QStringLiteral("3"), true},
        {"none", Reply::json(200, R"({"count":0})"), QString(), false},
        {"negative", Reply::json(200, R"({"count":-4})"), QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a visible badge, so a kept value can be told from a cleared one
        // and from the previous round's.
        window.set_unread_count_text(QStringLiteral("3"));
        window.set_unread_badge_alert(true);
        portal.set_reply("GET", "/api/notifications/unread-count", c.reply);
        run_hook(ctx.hooks->start_unread_count_load);
        settle();
        EXPECT_EQ(window.unread_count_text(), c.text);
        EXPECT_EQ(window.unread_badge_alert(), c.alert);
    }
}

TEST_F(AccountFlow, RefreshAsksForTheWholeListAndAFailureKeepsIt) {
    portal.set_reply("GET", "/api/notifications",
                     Reply::json(200, notifications_json({"A", "B"}, 2)));
    window.refresh_notifications();
    settle();
    const auto sent = portal.requests_to("GET", "/api/notifications");
    ASSERT_EQ(sent.size(), 1u);
    // Compared as text, so the order of the parameters counts as well as their values.
    EXPECT_EQ(sent[0].query, "unread=false&unreadOnly=false&limit=200");
    ASSERT_EQ(window.notification_rows_model().rows().size(), 2u);
    // A plain refresh asks for the list alone; the count is reloaded after read-all and after a
    // poll.
    EXPECT_EQ(count_of("GET", "/notifications/unread-count"), 0u);

    portal.set_reply("GET", "/api/notifications", Reply::json(500, ""));
    window.refresh_notifications();
    settle();
    // The two rows of the first load survive the 500.
    EXPECT_EQ(window.notification_rows_model().rows().size(), 2u);
}

TEST_F(AccountFlow, ReadAllThenReloadsListAndCountWhateverItsOutcome) {
    portal.set_reply("GET", "/api/notifications", Reply::json(200, notifications_json({"A"}, 1)));
    portal.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, R"({"count":0})"));
    // Success is silent and a failure shows the dialog, but the list and the count are each
    // fetched once either way.
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        portal.clear_requests();
        // Hidden first, so a visible dialog at the end can only come from this round.
        window.set_dialog_visible(false);
        portal.set_reply("POST", "/api/notifications/read-all", Reply::json(status, ""));
        window.read_all_notifications();
        settle();
        const auto sent = portal.requests_to("POST", "/api/notifications/read-all");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(json::parse(sent[0].body), json::object());
        EXPECT_EQ(count_of("GET", "/notifications"), 1u);
        EXPECT_EQ(count_of("GET", "/notifications/unread-count"), 1u);
        EXPECT_EQ(window.dialog_visible(), status != 200);
        if (status != 200) {
            EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
            EXPECT_EQ(window.dialog_message(), QStringLiteral("Ошибка сервера."));
        }
    }
}

// The older of two overlapping loads answers last and is dropped.
TEST_F(AccountFlow, AnOlderListOrCountReplyNeverOverwritesANewerOne) {
    // The routes outlive the test's body, so they share what they count.
    auto list_calls = std::make_shared<std::atomic<int>>(0);
    portal.set_handler("GET", "/api/notifications", [this, list_calls](const RecordedRequest&) {
        // Incrementing the atomic gives each call its own number. The first waits at the gate with
        // one row and later ones answer at once with two, so the number of rows tells which reply
        // is on screen.
        if (++*list_calls == 1) {
            gate.wait();
            return Reply::json(200, notifications_json({"old"}, 1));
        }
        return Reply::json(200, notifications_json({"new", "newer"}, 2));
    });
    auto count_calls = std::make_shared<std::atomic<int>>(0);
    portal.set_handler("GET", "/api/notifications/unread-count",
                       [this, count_calls](const RecordedRequest&) {
                           // The same scheme for the count: 9 is the older answer, 2 the newer.
                           if (++*count_calls == 1) {
                               gate.wait();
                               return Reply::json(200, R"({"count":9})");
                           }
                           return Reply::json(200, R"({"count":2})");
                       });
    run_hook(ctx.hooks->start_notification_list_load);
    run_hook(ctx.hooks->start_unread_count_load);
    // Both first requests must have arrived before newer ones start, otherwise a newer one could
    // take number 1 and be the one held back.
    ASSERT_TRUE(wait_until([&] {
        return count_of("GET", "/notifications") == 1 &&
               count_of("GET", "/notifications/unread-count") == 1;
    }));
    // Read-all is followed by both reloads whatever its outcome, so it starts the newer pair
    // without a reply set for the POST.
    window.read_all_notifications();
    // The newer rows and the newer count must be on screen before the gate opens; only then do the
    // old answers arrive last and have something to overwrite.
    ASSERT_TRUE(wait_until([&] { return window.notification_rows_model().rows().size() == 2; }));
    ASSERT_TRUE(wait_until([&] { return window.unread_count_text() == QStringLiteral("2"); }));
    gate.open();
    settle();
    EXPECT_EQ(window.notification_rows_model().rows().size(), 2u);
    EXPECT_EQ(window.unread_count_text(), QStringLiteral("2"));
}

TEST_F(AccountFlow, PollAsksFromTheLastIdThenReloadsListAndCount) {
    // The only row has id 1 while lastId is 41, so "sinceId=41" below shows that the poll starts
    // from the reply's cursor and not from the rows.
    portal.set_reply("GET", "/api/notifications", Reply::json(200, notifications_json({"A"}, 41)));
    window.refresh_notifications();
    settle();
    // Drops the refresh from the record, so the list request counted below is the one that
    // followed the poll.
    portal.clear_requests();
    // An empty poll still leads to both reloads: the count is 0 and there are no notifications,
    // yet the list and the unread count are each asked for once.
    portal.set_reply("GET", "/api/notifications/poll",
                     Reply::json(200, R"({"count":0,"notifications":[],"lastId":41})"));
    portal.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, R"({"count":1})"));
    run_hook(ctx.hooks->start_notification_poll);
    settle();
    const auto polled = portal.requests_to("GET", "/api/notifications/poll");
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(polled[0].query, "sinceId=41&limit=50");
    EXPECT_EQ(count_of("GET", "/notifications"), 1u);
    EXPECT_EQ(count_of("GET", "/notifications/unread-count"), 1u);

    // A failed poll reloads nothing.
    portal.clear_requests();
    portal.set_reply("GET", "/api/notifications/poll", Reply::json(500, ""));
    run_hook(ctx.hooks->start_notification_poll);
    settle();
    EXPECT_EQ(count_of("GET", "/notifications"), 0u);
    EXPECT_EQ(count_of("GET", "/notifications/unread-count"), 0u);
}

}  // namespace
}  // namespace vozor
