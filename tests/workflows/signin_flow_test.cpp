// Sign-in, registration, recovery and sign-out through MainWindow's callbacks
// with no QML loaded, against the fake portal and the real portal client.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "app/wiring.h"
#include "clock_hold.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "fake_portal.h"
#include "flow_support.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "sample_answers.h"
#include "shell/app_context.h"
#include "shell/clipboard_image.h"
#include "shell/mainwindow.h"
#include "support/direct_writes.h"
#include "support/gate.h"
#include "support/portal_clock.h"
#include "support/temp_home.h"
#include "support/wait_until.h"
#include "workflows/register.h"
#include "workflows/settings_page.h"

namespace vozor {
namespace {

using fakeportal::RecordedRequest;
using fakeportal::Reply;
using nlohmann::json;

using test::kUserJson;

// Acts on a MainWindow through its setters and callbacks, lets the real client talk to a fake
// portal, and checks four places: the window, the session in memory, the stored session and the
// requests received. SignInFlow sets this up, and the parameterized classes derived from it add
// failures, form messages and changes of user. A test scripts the routes, acts, waits for a
// visible condition and then calls settle before it checks. Where order matters, a handler blocks
// on the gate; settle must not be called while it does, since it waits for the held worker too.
std::string auth_reply() {
    return test::auth_json("access-1", "refresh-1");
}

using test::Gate;
using test::wait_until;

// The login of ivanov (tokens access-1, user 7) or of petrov (access-2, user 8).
Reply login_of_two_users(const RecordedRequest& request) {
    const json body = json::parse(request.body, nullptr, false);
    // The password is not looked at, and a name other than petrov gets the first account's tokens.
    // Tests using this handler may therefore type whatever password they like.
    if (body.value("username", "") == "petrov") {
        return Reply::json(
            200,
            R"({"accessToken":"access-2","refreshToken":"refresh-2","user":{"id":8,"username":"petrov","displayName":"Пётр Петров"}})");
    }
    return Reply::json(200, auth_reply());
}

class SignInFlow : public test::FlowTest {
protected:
    // The order matters: the store and the base address both come from the running portal, and the
    // client is built from settings, session and store. The routes go in last, before the test
    // body sends its first request.
    void SetUp() override {
        ASSERT_TRUE(portal.running());
        store = test::portal_store(portal, 0x21);
        AppSettings app;
        app.base_url = portal.base_url();
        settings = make_shared_locked(app);
        // Starts without tokens, so the tests that expect no access token after a failed login
        // compare against a truly empty session.
        session = make_shared_locked(AuthSession{});
        build_client(portal_http_options());
        serve_portal();
    }

    void TearDown() override {
        // Opened before settle, because a handler still blocked here would keep its worker busy
        // and settle would wait for it. Tests that opened the gate themselves come through here as
        // well.
        gate.open();
        // Workers of this test hand their last references back before the
        // portal goes.
        settle();
    }

    // Also used a second time by a test that needs other client options. Settings, session, store
    // and window stay the same objects; only the client and the context are replaced, and the
    // handlers are registered again for the new context.
    void build_client(http::ClientOptions options) {
        client = api_client_new(settings, session, store, options);
        ctx = test::workflow_context(window, client);
        install_default_handlers(ctx);
        register_workflow_handlers(ctx);
    }

    // The portal's normal state, in which every load after a login succeeds. Tests replace single
    // routes on top of it, and those that call clear_routes call this again before the next
    // sign-in.
    void serve_portal() {
        portal.set_handler("POST", "/api/auth/login", [](const RecordedRequest& request) {
            const json body = json::parse(request.body, nullptr, false);
            // Compares exactly, with no trimming on the portal's side. The helper below types "
            // ivanov ", so a login that reached the portal untrimmed would get the 401.
            if (body.value("username", "") == "ivanov" && body.value("password", "") == "secret") {
                return Reply::json(200, auth_reply());
            }
            return Reply::json(401, "");
        });
        portal.set_reply(
            "GET", "/api/meta/portal",
            Reply::json(200, R"({"organizationName":"ООО Ромашка","attachmentMaxCount":5})"));
        // The ticket id does not fit 32 bits, so the sign-in test also covers the way of a large
        // id from JSON to the row model.
        portal.set_reply(
            "GET", "/api/tickets",
            Reply::json(
                200,
                R"([{"id":5000000001,"subject":"Принтер","status":"Новая","priority":"Высокий","description":"Не печатает"}])"));
        portal.set_reply("GET", "/api/notifications/unread-count",
                         Reply::json(200, R"({"count":3})"));
        portal.set_reply(
            "GET", "/api/profile",
            Reply::json(
                200,
                R"({"username":"ivanov","email":"ivanov@example.ru","organizationName":"ООО Ромашка","displayName":"Иван Иванов","phone":"+7 900","telegramPersonalEnabled":true})"));
        portal.set_reply(
            "GET", "/api/files",
            Reply::json(200,
                        R"([{"id":1,"title":"Инструкция","fileName":"manual.pdf","size":2048}])"));
        portal.set_reply("GET", "/api/meta/categories",
                         Reply::json(200, R"([{"id":1,"name":"Сеть"}])"));
        // An array with a single user, which is why the tests expect one watcher candidate after
        // the loads.
        portal.set_reply("GET", "/api/tickets/watchers",
                         Reply::json(200, std::string("[") + kUserJson + "]"));
        portal.set_reply("POST", "/api/auth/logout", Reply::json(200, "{}"));
    }

    // Signs in as ivanov and waits until the seven loads have been applied.
    void sign_in() {
        window.set_login_name(QStringLiteral(" ivanov "));
        window.set_login_password(QStringLiteral("secret"));
        window.sign_in();
        ASSERT_TRUE(wait_until([&] { return window.signed_in(); }));
        // The loads begin once the login has succeeded, so signed_in alone says nothing about
        // their results. Settling here lets callers read models and replace routes without a load
        // of the login still under way.
        settle();
    }

    // Filters by path over all requests recorded so far, not by time. An empty result therefore
    // means that the portal has heard nothing but logins.
    std::vector<std::string> paths_after_login() const {
        std::vector<std::string> paths;
        for (const RecordedRequest& request : portal.requests()) {
            if (request.path != "/api/auth/login") {
                paths.push_back(request.path);
            }
        }
        return paths;
    }

    // Clicks "Войти" with a login the portal answers only once `gate` opens.
    void start_held_sign_in() {
        // The handler blocks while the test goes on, so the test can act between the click and the
        // answer. This helper returns at once and leaves waiting for the request to its callers.
        portal.set_handler("POST", "/api/auth/login", [this](const RecordedRequest&) {
            gate.wait();
            return Reply::json(200, auth_reply());
        });
        window.set_login_name(QStringLiteral("ivanov"));
        window.set_login_password(QStringLiteral("secret"));
        window.sign_in();
    }

    // Members are destroyed in reverse order, so the context and client go first, then the window,
    // and the portal last of these. Keep the portal at the top when adding members.
    fakeportal::FakePortal portal;
    Gate gate;
    SharedSettings settings;
    SharedSession session;
    MainWindow window;
    SharedApiClient client;
    AppContext ctx;
};

TEST_F(SignInFlow, SignInStoresTheSessionAndRunsTheLoadsWithTheToken) {
    // An old message under the form, which a successful login has to clear.
    window.set_login_message(QStringLiteral("старое"));
    sign_in();

    EXPECT_EQ(window.current_page(), 1);
    EXPECT_EQ(window.signed_in_user_label(), QStringLiteral("Иван Иванов"));
    // The name stays in the box exactly as typed, blanks included, while the password is emptied.
    // The trimmed form is seen only in the request body.
    EXPECT_EQ(window.login_name(), QStringLiteral(" ivanov "));
    EXPECT_EQ(window.login_password(), QString());
    EXPECT_EQ(window.login_message(), QString());
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_EQ(snapshot(*session).access_token, "access-1");
    // Memory and store are checked separately: a session kept only in memory would pass the line
    // above and still be lost at the next start.
    EXPECT_EQ(load_session(store).access_token, "access-1");

    const auto logins = portal.requests_to("POST", "/api/auth/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(json::parse(logins[0].body)["username"], "ivanov");
    EXPECT_FALSE(logins[0].header("authorization"));

    // Each load is its own worker, so they reach the portal in any order.
    const std::multiset<std::string> loads = {
        "/api/meta/portal",     "/api/tickets", "/api/notifications/unread-count",
        "/api/profile",         "/api/files",   "/api/meta/categories",
        "/api/tickets/watchers"};
    // A multiset, so a load sent twice fails the comparison just as a missing one does. Requests
    // to other paths, such as the login, are left out.
    std::multiset<std::string> seen;
    for (const RecordedRequest& request : portal.requests()) {
        if (loads.contains(request.path)) {
            seen.insert(request.path);
            if (request.path == "/api/meta/portal") {
                // The portal's own description is asked for without a token, although the session
                // already has one by then.
                EXPECT_FALSE(request.header("authorization"));
            } else {
                EXPECT_EQ(request.header("authorization"), "Bearer access-1") << request.path;
            }
        }
    }
    EXPECT_EQ(seen, loads);

    // What the loads brought.
    EXPECT_EQ(window.organization_name(), QStringLiteral("ООО Ромашка"));
    ASSERT_EQ(window.ticket_rows_model().rows().size(), 1u);
    EXPECT_EQ(window.ticket_rows_model().rows()[0].id, 5000000001);
    // The summary column shows the description from the list, not the subject.
    EXPECT_EQ(window.ticket_rows_model().rows()[0].summary, QStringLiteral("Не печатает"));
    EXPECT_EQ(window.unread_count_text(), QStringLiteral("3"));
    EXPECT_EQ(window.profile_login(), QStringLiteral("ivanov"));
    EXPECT_EQ(window.telegram_status(), QStringLiteral("Подключено"));
    EXPECT_EQ(window.file_rows_model().rows().size(), 1u);
    EXPECT_EQ(window.category_names_model().items(), QStringList{QStringLiteral("Сеть")});
    EXPECT_EQ(snapshot(*ctx.state).watcher_candidates.size(), 1u);
    // Comes from attachmentMaxCount in the portal's metadata answer, so this load has to reach the
    // shared state and not just the window.
    EXPECT_EQ(snapshot(*ctx.state).attachment_policy.max_file_count, 5u);
}

struct LoginFailure {
    const char* name;
    std::string login;
    std::string password;
    // Changes the portal or the client before the click; null means the normal portal will do. It
    // takes the base fixture because SignInFailure is declared further down, and the functions
    // cast back to it.
    std::function<void(SignInFlow&)> arrange;
    std::string expected;

    friend void PrintTo(const LoginFailure& c, std::ostream* os) { *os << c.name; }
};

// Opens a few protected parts of the fixture to the case functions, which live outside the class.
// The downcasts in them hold because this class is what hands itself to arrange.
class SignInFailure : public SignInFlow, public ::testing::WithParamInterface<LoginFailure> {
public:
    void break_portal(std::function<void(fakeportal::FakePortal&, SignInFlow&)> f) {
        f(portal, *this);
    }
    void set_address(const std::string& url) {
        // The client shares this settings object, so the address is changed under its mutex and
        // takes effect without building a new client.
        std::lock_guard lock(settings->mutex);
        settings->value.base_url = url;
    }
    void rebuild(http::ClientOptions options) { build_client(options); }
    fakeportal::FakePortal& fake() { return portal; }
};

// A failed login has to leave everything as before the click except for the dialog. The case's
// arrange step runs first, since it may replace the client that the click will use.
TEST_P(SignInFailure, ShowsItsTextAndStaysSignedOut) {
    const LoginFailure& c = GetParam();
    if (c.arrange) {
        c.arrange(*this);
    }
    window.set_login_name(QString::fromStdString(c.login));
    window.set_login_password(QString::fromStdString(c.password));
    window.sign_in();
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    settle();

    EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
    EXPECT_EQ(window.dialog_message().toStdString(), c.expected);
    EXPECT_EQ(window.dialog_confirm_text(), QStringLiteral("OK"));
    EXPECT_EQ(window.dialog_cancel_text(), QString());
    EXPECT_FALSE(window.signed_in());
    EXPECT_EQ(window.current_page(), 0);
    // Name and password both stay in the form after a failure, so the user can correct one of
    // them. A successful login empties the password instead.
    EXPECT_EQ(window.login_name().toStdString(), c.login);
    EXPECT_EQ(window.login_password().toStdString(), c.password);
    EXPECT_FALSE(snapshot(*session).access_token);
    // None of the loads may start without a session, so the login is the only kind of request
    // allowed.
    EXPECT_TRUE(paths_after_login().empty());
}

// The list is made while tests are being registered, before a fixture exists. That is why portal
// changes are stored as functions and run later, inside the test.
std::vector<LoginFailure> login_failures() {
    return {
        {"WrongPassword", "ivanov", "wrong", nullptr, "Неверный логин и/или пароль!"},
        {"EmptyFieldsGoToThePortal", "", "",
         [](SignInFlow& t) {
             // Empty fields are not stopped in the window: the portal must receive two empty
             // strings, and its 400 supplies the error text.
             static_cast<SignInFailure&>(t).fake().set_handler(
                 "POST", "/api/auth/login", [](const RecordedRequest& request) {
                     const json body = json::parse(request.body);
                     EXPECT_EQ(body["username"], "");
                     EXPECT_EQ(body["password"], "");
                     return Reply::json(400, "");
                 });
         },
         "Некорректные данные запроса."},
        {"ServerError", "ivanov", "secret",
         [](SignInFlow& t) {
             static_cast<SignInFailure&>(t).fake().set_reply("POST", "/api/auth/login",
                                                             Reply::json(500, ""));
         },
         "Ошибка сервера."},
        {"UnreachableServer", "ivanov", "secret",
         [](SignInFlow& t) { static_cast<SignInFailure&>(t).set_address("https://127.0.0.1:1"); },
         "Сервер не отвечает. Проверьте подключение к сети."},
        // The held login times out by a clock that the portal moves past the portal's head bound
        // once the request has arrived; the bound also covers connecting, by wall time.
        {"TimeOut", "ivanov", "secret",
         [](SignInFlow& t) {
             auto& self = static_cast<SignInFailure&>(t);
             // One clock shared by the client's options and the portal's handler. Moving it by 21
             // seconds lets the timeout expire without the test waiting that long.
             auto clock = std::make_shared<fakeportal::ManualClock>();
             // The client gets its options when it is built, so it is rebuilt here, before the
             // click.
             self.rebuild(test::portal_options_on(clock));
             self.fake().set_handler("POST", "/api/auth/login",
                                     fakeportal::held_after_moving(clock, std::chrono::seconds(21),
                                                                   Reply::json(200, auth_reply())));
         },
         "Сервер не отвечает. Проверьте подключение к сети."},
    };
}

INSTANTIATE_TEST_SUITE_P(Login, SignInFailure, ::testing::ValuesIn(login_failures()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInFlow, SecondClickWhileSigningInSendsNothing) {
    start_held_sign_in();
    // This click comes right after the first, possibly before the portal has the request; the one
    // further down comes when the portal is known to hold it. Both moments must be covered by the
    // guard.
    window.sign_in();
    ASSERT_TRUE(
        wait_until([&] { return portal.requests_to("POST", "/api/auth/login").size() == 1; }));
    window.sign_in();
    gate.open();
    ASSERT_TRUE(wait_until([&] { return window.signed_in(); }));
    settle();
    EXPECT_EQ(portal.requests_to("POST", "/api/auth/login").size(), 1u);
    // Seven loads, once.
    EXPECT_EQ(portal.requests_to("GET", "/api/profile").size(), 1u);
}

TEST_F(SignInFlow, RefusedRefreshEndsTheSessionOnce) {
    // The answer to the refresh decides. A 401, a 403 and a 400 with the code token_invalid end
    // the session; a 400 with another code and the 5xx answers leave it alone, so a later load can
    // try again.
    struct Case {
        const char* name;
        Reply refresh;
        bool ends;
    };
    for (const Case& c :
         {Case{"401", Reply::json(401, ""), true}, Case{"403", Reply::json(403, ""), true},
          Case{"400 token_invalid", Reply::json(400, R"({"code":"token_invalid"})"), true},
          Case{"400 another code", Reply::json(400, R"({"code":"token_required"})"), false},
          Case{"server error", Reply::json(500, ""), false},
          Case{"bad gateway", Reply::json(502, ""), false}}) {
        SCOPED_TRACE(c.name);
        sign_in();
        // The sign-in's own list load ends first: one list load runs at a time.
        settle();
        // Drops the requests of the sign-in, so the refresh counts below belong to this round
        // alone.
        portal.clear_requests();
        // The list answers 401 whatever token it is sent, so a load runs into a refresh each time
        // it really goes out.
        portal.set_reply("GET", "/api/tickets", Reply::json(401, ""));
        portal.set_reply("POST", "/api/auth/refresh", c.refresh);
        run_hook(ctx.hooks->start_ticket_list_load);
        settle();
        // The next tick's loads.
        run_hook(ctx.hooks->start_unread_count_load);
        run_hook(ctx.hooks->start_ticket_list_load);
        settle();

        if (c.ends) {
            EXPECT_FALSE(window.signed_in());
            EXPECT_EQ(window.current_page(), 0);
            EXPECT_EQ(window.auth_mode(), 0);
            EXPECT_TRUE(window.ticket_rows_model().rows().empty());
            EXPECT_TRUE(window.dialog_visible());
            EXPECT_EQ(window.dialog_message(), QStringLiteral("Нужно войти заново."));
            EXPECT_EQ(snapshot(*session).refresh_token, std::nullopt);
            EXPECT_EQ(load_session(store).refresh_token, std::nullopt);
            // The second round of loads must not ask again: once the session has ended there is no
            // token left to refresh with.
            EXPECT_EQ(portal.requests_to("POST", "/api/auth/refresh").size(), 1u);
            // Closes the dialog, so that the next round's check of dialog_visible cannot be met by
            // this one.
            window.dialog_confirmed();
        } else {
            EXPECT_TRUE(window.signed_in());
            EXPECT_EQ(window.current_page(), 1);
            EXPECT_EQ(snapshot(*session).refresh_token, "refresh-1");
            EXPECT_EQ(load_session(store).refresh_token, "refresh-1");
            // Here the token is still held, so the second list load has to try the refresh again.
            // The exact number is left open; one attempt would mean that it gave up.
            EXPECT_GE(portal.requests_to("POST", "/api/auth/refresh").size(), 2u);
        }
        // Removes this round's refusals together with everything else, so the normal routes must
        // be put back before the next sign-in.
        portal.clear_routes();
        serve_portal();
    }
}

TEST_F(SignInFlow, SignOutForgetsEverythingOfTheUser) {
    sign_in();
    // What the user did while signed in.
    window.set_ticket_subject(QStringLiteral("Тема"));
    window.set_ticket_comment_rows({{"a", "b", "c", 1, false}});
    window.set_comment_text(QStringLiteral("черновик"));
    window.set_new_ticket_subject(QStringLiteral("новая"));
    window.set_chosen_watcher_rows({{"Иван", 7}});
    window.set_current_password(QStringLiteral("old-secret"));
    window.set_new_password(QStringLiteral("new-secret"));
    window.set_watcher_picker_open(true);
    window.set_due_date_picker_open(true);
    window.set_user_menu_open(true);
    window.set_notification_rows({{"", "m", "", "t", 1, 2, true}});
    window.set_ticket_search(QStringLiteral("принтер"));
    {
        // The state is shared with workers, so it is written under its mutex. The block ends
        // before sign_out, which has this same state to clear.
        std::lock_guard lock(ctx.state->mutex);
        ctx.state->value.new_ticket_attachments.push_back({"a.png", "/tmp/a.png", 1});
        ctx.state->value.comment_attachments.push_back({"b.png", "/tmp/b.png", 1});
        ctx.state->value.selected_watcher_ids.insert(7);
        ctx.state->value.description_cache[5000000001] = "Не печатает";
    }

    window.sign_out();
    ASSERT_TRUE(wait_until([&] { return !window.signed_in(); }));
    settle();

    const auto logouts = portal.requests_to("POST", "/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    // The logout needs both old tokens, the refresh token in its body and the access token in its
    // header, although the session is emptied. They have to be taken out before the clearing.
    EXPECT_EQ(json::parse(logouts[0].body)["refreshToken"], "refresh-1");
    EXPECT_EQ(logouts[0].header("authorization"), "Bearer access-1");
    EXPECT_FALSE(snapshot(*session).access_token);
    EXPECT_FALSE(load_session(store).access_token);
    // The stored user goes too, not just the tokens, so the next start finds no trace of who was
    // signed in.
    EXPECT_FALSE(load_session(store).user);

    EXPECT_EQ(window.current_page(), 0);
    EXPECT_EQ(window.auth_mode(), 0);
    // The values are read once, when the table is built; the names are there so that a failure
    // says which property was left over.
    const std::vector<std::pair<const char*, QString>> texts = {
        {"signed_in_user_label", window.signed_in_user_label()},
        {"login_name", window.login_name()},
        {"login_password", window.login_password()},
        {"unread_count_text", window.unread_count_text()},
        {"ticket_subject", window.ticket_subject()},
        {"ticket_search", window.ticket_search()},
        {"comment_text", window.comment_text()},
        {"new_ticket_subject", window.new_ticket_subject()},
        {"profile_login", window.profile_login()},
        {"profile_display_name", window.profile_display_name()},
        {"profile_phone", window.profile_phone()},
        {"current_password", window.current_password()},
        {"new_password", window.new_password()},
    };
    for (const auto& [name, value] : texts) {
        EXPECT_EQ(value, QString()) << name;
    }
    // The one text that does not go back to empty: signed out, it reads as not connected.
    EXPECT_EQ(window.telegram_status(), QStringLiteral("Не подключено"));
    EXPECT_EQ(window.ticket_rows_model().rows().size(), 0u);
    EXPECT_EQ(window.ticket_comment_rows_model().rows().size(), 0u);
    EXPECT_EQ(window.chosen_watcher_rows_model().rows().size(), 0u);
    EXPECT_EQ(window.notification_rows_model().rows().size(), 0u);
    EXPECT_EQ(window.file_rows_model().rows().size(), 0u);
    EXPECT_EQ(window.category_names_model().items().size(), 0);
    EXPECT_FALSE(window.watcher_picker_open());
    EXPECT_FALSE(window.due_date_picker_open());
    EXPECT_FALSE(window.user_menu_open());
    EXPECT_FALSE(window.unread_badge_alert());

    // A single copy taken under the lock, so the checks below all look at the same moment.
    const AppState state = snapshot(*ctx.state);
    EXPECT_TRUE(state.tickets.empty());
    EXPECT_TRUE(state.description_cache.empty());
    EXPECT_TRUE(state.new_ticket_attachments.empty());
    EXPECT_TRUE(state.comment_attachments.empty());
    EXPECT_TRUE(state.selected_watcher_ids.empty());
    EXPECT_TRUE(state.watcher_candidates.empty());
    EXPECT_TRUE(state.ticket_fingerprints.empty());

    // The next user gets the ticket list anew.
    sign_in();
    // The portal gives the same list as before the sign-out. Had anything remembered it as
    // unchanged, the emptied model would stay empty here.
    EXPECT_EQ(window.ticket_rows_model().rows().size(), 1u);
}

TEST_F(SignInFlow, ResultArrivingAfterSignOutIsDropped) {
    sign_in();
    // Replaces the route after sign_in, whose own files load must be answered freely or its settle
    // would not return.
    portal.set_handler("GET", "/api/files", [this](const RecordedRequest&) {
        gate.wait();
        return Reply::json(
            200, R"([{"id":2,"title":"a","fileName":"a"},{"id":3,"title":"b","fileName":"b"}])");
    });
    ctx.hooks->start_files_load();
    // The first of the two belongs to the sign-in. Waiting for the second makes sure that the
    // request was sent while the session was still alive.
    ASSERT_TRUE(wait_until([&] { return portal.requests_to("GET", "/api/files").size() == 2; }));
    window.sign_out();
    ASSERT_TRUE(wait_until([&] { return !window.signed_in(); }));
    // Opened only once the window is signed out, so the two files arrive with no session to belong
    // to. If the result were applied, the model would hold 2 rows.
    gate.open();
    settle();
    EXPECT_EQ(window.file_rows_model().rows().size(), 0u);
}

TEST_F(SignInFlow, HungPortalAndAHundredTicksSendOneRequest) {
    sign_in();
    portal.set_handler("GET", "/api/tickets", [this](const RecordedRequest&) {
        gate.wait();
        return Reply::json(200, "[]");
    });
    for (int tick = 0; tick < 100; ++tick) {
        ticket_list_tick(ctx);
        // Lets queued work of the main thread run between ticks, as it would between real timer
        // events. Without it, the hundred calls would be one uninterrupted burst.
        QCoreApplication::processEvents();
    }
    // One request from the sign-in and one from the hundred ticks.
    ASSERT_TRUE(wait_until([&] { return portal.requests_to("GET", "/api/tickets").size() == 2; }));
    // Only the held worker is left. The other 99 ticks must not have put anything in the pool,
    // where it would pile up behind a portal that hangs.
    EXPECT_EQ(worker_pool().pending(), 1u);
    gate.open();
    settle();
    // Still 2 after the release: the skipped ticks were dropped, not saved up for later.
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets").size(), 2u);
    // The mark is released: the next tick asks again.
    ticket_list_tick(ctx);
    settle();
    EXPECT_EQ(portal.requests_to("GET", "/api/tickets").size(), 3u);
}

// ---- One user after another ----

// Ways the first user's session ends; each leaves the window signed out.
struct SessionEnd {
    const char* name;
    // Gets everything that some way of ending the session needs; each case ignores the arguments
    // it has no use for.
    std::function<void(MainWindow&, const AppContext&, const std::string& other_address)> drop;

    friend void PrintTo(const SessionEnd& c, std::ostream* os) { *os << c.name; }
};

class NextUser : public SignInFlow, public ::testing::WithParamInterface<SessionEnd> {
protected:
    // ivanov (tokens access-1) and petrov (access-2) each see their own
    // tickets and files; ivanov's files answer only once `gate` opens.
    void serve_two_users() {
        portal.set_handler("POST", "/api/auth/login", login_of_two_users);
        portal.set_handler("GET", "/api/tickets", [](const RecordedRequest& request) {
            // The token alone decides whose tickets are sent, so a request made with the first
            // user's token after the switch would bring in the wrong rows.
            return request.header("authorization") == "Bearer access-2"
                       ? Reply::json(
                             200,
                             R"([{"id":77,"subject":"Сканер","status":"Новая","priority":"Низкий","description":"Не сканирует"}])")
                       : Reply::json(
                             200,
                             R"([{"id":5000000001,"subject":"Принтер","status":"Новая","priority":"Высокий","description":"Не печатает"}])");
        });
        portal.set_handler("GET", "/api/files", [this](const RecordedRequest& request) {
            if (request.header("authorization") == "Bearer access-2") {
                return Reply::json(200, R"([{"id":9,"title":"Петрову","fileName":"p.pdf"}])");
            }
            // Off during the first sign-in, which settles and so needs its files answered. The
            // test turns it on just before the load that is meant to come late.
            if (hold_first_user_files) {
                gate.wait();
            }
            return Reply::json(200, R"([{"id":2,"title":"Иванову","fileName":"i.pdf"}])");
        });
    }

    // Atomic because the test writes it while the portal's handler may read it on another thread.
    std::atomic<bool> hold_first_user_files = false;
};

TEST_P(NextUser, SeesNothingOfTheFirstAndNoLateResultOfTheFirstLands) {
    serve_two_users();
    sign_in();
    ASSERT_EQ(window.ticket_rows_model().rows().size(), 1u);
    window.set_comment_text(QStringLiteral("черновик Иванова"));
    window.set_ticket_search(QStringLiteral("принтер"));
    // A files load of the first user that answers only after the switch.
    hold_first_user_files = true;
    ctx.hooks->start_files_load();
    // The late load must have reached the portal with the first user's token before the session is
    // dropped; otherwise nothing old would be on its way.
    ASSERT_TRUE(wait_until([&] { return portal.requests_to("GET", "/api/files").size() == 2; }));

    // The same portal under another name counts as a new address.
    std::string other_address = portal.base_url();
    other_address.replace(other_address.find("127.0.0.1"), 9, "localhost");
    GetParam().drop(window, ctx, other_address);
    ASSERT_TRUE(wait_until([&] { return !window.signed_in(); }));
    EXPECT_FALSE(snapshot(*session).access_token);
    EXPECT_EQ(window.ticket_rows_model().rows().size(), 0u);

    // Not sign_in(): it waits for every worker, the held one too.
    window.set_login_name(QStringLiteral("petrov"));
    window.set_login_password(QStringLiteral("secret2"));
    window.sign_in();
    // Waits for the second user's own file row, as settle cannot be used yet. The first user's
    // answer is still held, so the one row can only be the new one.
    ASSERT_TRUE(
        wait_until([&] { return window.signed_in() && window.file_rows_model().count() == 1; }));
    // Now the first user's files arrive, in the middle of the second user's session. The row must
    // keep id 9; id 2 would mean that the late answer was applied.
    gate.open();
    settle();

    EXPECT_EQ(window.signed_in_user_label(), QStringLiteral("Пётр Петров"));
    ASSERT_EQ(window.ticket_rows_model().rows().size(), 1u);
    EXPECT_EQ(window.ticket_rows_model().rows()[0].id, 77);
    ASSERT_EQ(window.file_rows_model().rows().size(), 1u);
    EXPECT_EQ(window.file_rows_model().rows()[0].id, 9);
    // The first user's comment draft and search text were typed before the switch and must not
    // greet the next user.
    EXPECT_EQ(window.comment_text(), QString());
    EXPECT_EQ(window.ticket_search(), QString());
    const AppState state = snapshot(*ctx.state);
    ASSERT_EQ(state.tickets.size(), 1u);
    EXPECT_EQ(state.tickets[0].id, 77);
    EXPECT_EQ(snapshot(*session).access_token, "access-2");
}

// Three ways out that must be equally thorough: the sign-out button, saved settings with a new
// address, and an address left in the store by a second start. The latter two never call sign_out.
INSTANTIATE_TEST_SUITE_P(
    SessionEnds, NextUser,
    ::testing::Values(
        SessionEnd{"SignOut", [](MainWindow& window, const AppContext&,
                                 const std::string&) { window.sign_out(); }},
        SessionEnd{"SettingsSaveWithANewAddress",
                   [](MainWindow& window, const AppContext&, const std::string& address) {
                       window.set_server_address(QString::fromStdString(address));
                       window.apply_settings();
                   }},
        SessionEnd{"SecondStartWithANewAddress",
                   [](MainWindow&, const AppContext& ctx, const std::string& address) {
                       // What "-server" in a second start leaves in the store.
                       AppSettings changed = load_settings(ctx.api->store);
                       changed.base_url = address;
                       // The new address and the emptied session are both put in the store before
                       // the running program is told to adopt them, since it takes them from
                       // there.
                       ASSERT_TRUE(test::save_settings(ctx.api->store, changed));
                       ASSERT_TRUE(store_signed_out_session(ctx.api->store));
                       workflows::adopt_stored_portal_address(ctx);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInFlow, SignOutWhileSigningInUndoesTheLogin) {
    start_held_sign_in();
    // The sign-out has to come when the login is already at the portal; earlier, it might never
    // meet an answer.
    ASSERT_TRUE(
        wait_until([&] { return portal.requests_to("POST", "/api/auth/login").size() == 1; }));
    window.sign_out();
    // The portal now hands out tokens for a login that the user has taken back. They must end up
    // neither in memory nor in the store.
    gate.open();
    settle();
    EXPECT_FALSE(window.signed_in());
    EXPECT_EQ(window.current_page(), 0);
    EXPECT_TRUE(paths_after_login().size() <= 2u);  // only sign-outs, no loads
    for (const std::string& path : paths_after_login()) {
        EXPECT_EQ(path, "/api/auth/logout");
    }
    EXPECT_FALSE(snapshot(*session).access_token);
    EXPECT_FALSE(load_session(store).access_token);
}

struct MessageCase {
    const char* name;
    // Fills the form; kept apart from raise so that one filled form can serve several cases with
    // different answers.
    std::function<void(MainWindow&)> fill;
    std::function<void(MainWindow&)> raise;
    std::string method;
    std::string path;
    std::optional<Reply> reply;  // none: no request may be sent
    std::string title;
    std::string text;
    // Empty where the case has nothing to do with registration; the flag is then not compared.
    std::optional<bool> registration_done;

    friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
};

class FormMessages : public SignInFlow, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(FormMessages, ShowTheirText) {
    const MessageCase& c = GetParam();
    if (c.reply) {
        portal.set_reply(c.method, c.path, *c.reply);
    }
    // The form is filled before the click, and the route is set before both, because the request
    // may leave as soon as raise is called.
    c.fill(window);
    c.raise(window);
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    settle();
    EXPECT_EQ(window.dialog_title().toStdString(), c.title);
    EXPECT_EQ(window.dialog_message().toStdString(), c.text);
    EXPECT_EQ(window.dialog_confirm_text(), QStringLiteral("OK"));
    // A case without a reply demands 0 requests: the window itself has to reject the input, such
    // as a recovery name of three blanks.
    EXPECT_EQ(portal.requests_to(c.method, c.path).size(), c.reply ? 1u : 0u);
    if (c.registration_done) {
        EXPECT_EQ(snapshot(*ctx.registration_done).done, *c.registration_done);
    }
    EXPECT_FALSE(window.signed_in());
}

// Blanks surround both the login and the password on purpose: the login is sent trimmed, the
// password as typed. Another test checks this on the request. The old message is there to be
// cleared.
void fill_registration(MainWindow& w) {
    w.set_registration_login(QStringLiteral(" newbie "));
    w.set_registration_email(QStringLiteral("n@example.ru"));
    w.set_registration_password(QStringLiteral(" pass "));
    w.set_registration_password_repeat(QStringLiteral(" pass "));
    w.set_registration_inn(QStringLiteral("7700000000"));
    w.set_registration_message(QStringLiteral("старое"));
}

std::vector<MessageCase> message_cases() {
    const auto register_account = [](MainWindow& w) { w.register_account(); };
    const auto recover = [](MainWindow& w) { w.send_password_recovery(); };
    // The returned function keeps only the pointer, which is fine for the string literals passed
    // here; a temporary string would be gone before the test runs.
    const auto recovery_text = [](const char* text) {
        return [text](MainWindow& w) { w.set_recovery_login(QString::fromUtf8(text)); };
    };
    // Status 200 is not enough for success: "ok" or "success" set to false makes it a refusal. A
    // known code in the message is then shown as its own text, email_taken as "Email уже
    // используется.", and a refusal without a message gets a general one. On success, the portal's
    // message is shown if there is one, and the address in a recovery answer is trimmed before it
    // is quoted.
    return {
        {"RegistrationWithPortalMessage", fill_registration, register_account, "POST",
         "/api/auth/register", Reply::json(200, R"({"message":"Заявка принята"})"), "Информация",
         "Заявка принята", true},
        {"RegistrationWithoutMessage", fill_registration, register_account, "POST",
         "/api/auth/register", Reply::json(200, "{}"), "Информация",
         "Регистрация завершена. Проверьте почту.", true},
        {"RegistrationRefused", fill_registration, register_account, "POST", "/api/auth/register",
         Reply::json(500, ""), "Ошибка", "Ошибка сервера.", false},
        {"RegistrationRefusedWithCode", fill_registration, register_account, "POST",
         "/api/auth/register", Reply::json(200, R"({"ok":false,"message":"email_taken"})"),
         "Ошибка", "Email уже используется.", false},
        {"RegistrationRefusedBare", fill_registration, register_account, "POST",
         "/api/auth/register", Reply::json(200, R"({"success":false})"), "Ошибка",
         "Сервер отклонил запрос. Проверьте введенные данные.", false},
        {"RecoveryRefusedWithCode", recovery_text("ivanov"), recover, "POST",
         "/api/auth/forgot-password",
         Reply::json(200, R"({"success":false,"message":"user_not_found"})"), "Ошибка",
         "Пользователь не найден!", std::nullopt},
        {"RecoveryBlank", recovery_text("   "), recover, "POST", "/api/auth/forgot-password",
         std::nullopt, "Ошибка", "Введите email или логин.", std::nullopt},
        {"RecoveryWithEmail", recovery_text("  ivanov "), recover, "POST",
         "/api/auth/forgot-password", Reply::json(200, R"({"email":" ivanov@example.ru "})"),
         "Информация", "Письмо с инструкцией отправлено на \"ivanov@example.ru\".", std::nullopt},
        {"RecoveryTerseSuccess", recovery_text("ivanov"), recover, "POST",
         "/api/auth/forgot-password", Reply::json(200, R"({"success":true})"), "Информация",
         "Письмо с инструкцией отправлено.", std::nullopt},
        {"RecoveryRefused", recovery_text("ivanov"), recover, "POST", "/api/auth/forgot-password",
         Reply::json(500, ""), "Ошибка", "Ошибка сервера.", std::nullopt},
    };
}

INSTANTIATE_TEST_SUITE_P(SignInScreen, FormMessages, ::testing::ValuesIn(message_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The session's edges ----

class FixedClipboard final : public ClipboardImageSource {
public:
    // A plain 40 by 30 picture each time, so pasting does not depend on what the desktop's
    // clipboard holds.
    QImage read_image() override {
        QImage image(40, 30, QImage::Format_RGBA8888);
        image.fill(Qt::darkGreen);
        return image;
    }
};

// The ticket the comment is written on, and a second account on the same portal.
void serve_detail_and_petrov(fakeportal::FakePortal& portal) {
    portal.set_reply(
        "GET", "/api/tickets/5000000001",
        Reply::json(
            200,
            R"({"id":5000000001,"subject":"Принтер","status":"Новая","statusId":1,"priority":"Высокий","description":"Не печатает","comments":[],"attachments":[],"watchers":[]})"));
    portal.set_handler("POST", "/api/auth/login", login_of_two_users);
}

// A comment on a ticket and a new ticket with a due date, a watcher and a pasted screenshot
// are being written when the portal refuses the session: they wait, unsent, for the same
// account, and go with their screenshot when another account signs in or on "Выход".
TEST_F(SignInFlow, RefusedSessionKeepsTheWorkForItsOwnAccountOnly) {
    test::TempHome home;
    // XDG_RUNTIME_DIR has to be a directory only its owner can enter. The mode is set explicitly,
    // as create_directory alone leaves more open under a usual umask.
    const std::filesystem::path runtime = home.root() / "run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    home.set("XDG_RUNTIME_DIR", runtime.string());
    ctx.hooks->clipboard = std::make_shared<FixedClipboard>();
    // The two rounds differ only in who signs in after the refusal. The first login is typed with
    // blanks, so the account is recognised although the text in the form is not the bare name.
    struct Case {
        const char* name;
        const char* login;
        bool kept;
    };
    for (const Case& c :
         {Case{"same account", " ivanov ", true}, Case{"another account", "petrov", false}}) {
        SCOPED_TRACE(c.name);
        serve_detail_and_petrov(portal);
        sign_in();
        window.open_ticket(5000000001);
        // The ticket's own load must be finished before the comment is typed, so that nothing
        // still arriving can touch the draft.
        settle();
        ASSERT_EQ(window.current_page(), MainWindow::TicketPage)
            << window.dialog_message().toStdString();
        window.set_comment_text(QStringLiteral("Не печатает с утра"));
        window.set_new_ticket_subject(QStringLiteral("Printer"));
        window.set_new_ticket_description(QStringLiteral("Замялась бумага"));
        window.set_due_date(QStringLiteral("15.03.2031"));
        window.set_due_time(QStringLiteral("10:00"));
        // User 7 is the one candidate the watchers load delivered, so this gives exactly one
        // chosen watcher.
        window.toggle_watcher(7);
        window.paste_screenshot();
        // The pasted picture becomes a file in the background; the row appears when that is done,
        // and only then is there a path to read.
        ASSERT_TRUE(wait_until([&] { return window.new_ticket_file_rows_model().count() == 1; }));
        settle();
        const std::string screenshot =
            snapshot(*ctx.state).new_ticket_attachments.at(0).native_path;
        ASSERT_TRUE(std::filesystem::exists(screenshot));

        // Both the list and the refresh are refused, so the session ends without the user asking
        // for it. This is the case in which drafts are kept, unlike a sign-out.
        portal.set_reply("GET", "/api/tickets", Reply::json(401, ""));
        portal.set_reply("POST", "/api/auth/refresh", Reply::json(401, ""));
        run_hook(ctx.hooks->start_ticket_list_load);
        settle();
        ASSERT_FALSE(window.signed_in());
        EXPECT_EQ(window.current_page(), MainWindow::SignInPage);
        EXPECT_EQ(window.dialog_message(), QStringLiteral("Нужно войти заново."));
        window.dialog_confirmed();
        // Nobody is signed in now, and who comes next is not yet known. The file therefore has to
        // stay until the next login settles whether the draft is given back.
        EXPECT_TRUE(std::filesystem::exists(screenshot));

        // The refusals must go before the new login, or its ticket list would end the new session
        // too. The second helper follows the first because it replaces the login route.
        portal.clear_routes();
        serve_portal();
        serve_detail_and_petrov(portal);
        window.set_login_name(QString::fromUtf8(c.login));
        window.set_login_password(QStringLiteral("secret"));
        window.sign_in();
        ASSERT_TRUE(wait_until([&] { return window.signed_in(); }));
        settle();
        // The comment belongs to this ticket, so the ticket is opened again before the comment box
        // is checked.
        window.open_ticket(5000000001);
        settle();
        ASSERT_EQ(window.current_page(), MainWindow::TicketPage);

        // The expected text for both rounds: what was typed if the same account returned, an empty
        // string if another one did.
        const auto given_back = [&](const QString& text) { return c.kept ? text : QString(); };
        EXPECT_EQ(window.comment_text(), given_back(QStringLiteral("Не печатает с утра")));
        EXPECT_EQ(window.new_ticket_subject(), given_back(QStringLiteral("Printer")));
        EXPECT_EQ(window.new_ticket_description(), given_back(QStringLiteral("Замялась бумага")));
        EXPECT_EQ(window.due_date(), given_back(QStringLiteral("15.03.2031")));
        EXPECT_EQ(window.due_time(), given_back(QStringLiteral("10:00")));
        const std::size_t rows = c.kept ? 1 : 0;
        EXPECT_EQ(window.chosen_watcher_rows_model().rows().size(), rows);
        EXPECT_EQ(window.new_ticket_file_rows_model().rows().size(), rows);
        EXPECT_EQ(snapshot(*ctx.state).new_ticket_attachments.size(), rows);
        // Draft and file share one fate: for another account the picture is removed from disk, not
        // just from the list.
        EXPECT_EQ(std::filesystem::exists(screenshot), c.kept);
        // Nothing of it went out.
        EXPECT_TRUE(portal.requests_to("POST", "/api/tickets").empty());
        EXPECT_TRUE(portal.requests_to("POST", "/api/tickets/5000000001/comments").empty());
        // The new-ticket page shows the draft as it was left.
        window.show_new_ticket_page();
        settle();
        EXPECT_EQ(window.current_page(), MainWindow::NewTicketPage);
        EXPECT_EQ(window.new_ticket_subject(), given_back(QStringLiteral("Printer")));
        EXPECT_EQ(window.due_date(), given_back(QStringLiteral("15.03.2031")));
        EXPECT_EQ(window.chosen_watcher_rows_model().rows().size(), rows);
        EXPECT_EQ(window.new_ticket_file_rows_model().rows().size(), rows);

        // A sign-out by the user drops the draft even for its own account. In the first round this
        // is what deletes the screenshot; in the second it is already gone.
        window.sign_out();
        settle();
        EXPECT_EQ(window.comment_text(), QString());
        EXPECT_EQ(window.new_ticket_subject(), QString());
        EXPECT_EQ(window.due_date(), QString());
        EXPECT_TRUE(window.chosen_watcher_rows_model().rows().empty());
        EXPECT_TRUE(window.new_ticket_file_rows_model().rows().empty());
        EXPECT_TRUE(snapshot(*ctx.state).selected_watcher_ids.empty());
        EXPECT_FALSE(std::filesystem::exists(screenshot));
        portal.clear_routes();
        serve_portal();
    }
}

// "Выход" while the portal holds the logout's answer: the login form at the click, a second
// click starts nothing, and the answer landing after the next sign-in changes nothing.
TEST_F(SignInFlow, SignOutIsAtTheClickAndItsLateAnswerTouchesNoLaterSession) {
    sign_in();
    // From here on a logout gets its answer only when the gate opens, while the request itself is
    // recorded on arrival.
    portal.set_handler("POST", "/api/auth/logout", gate.hold(Reply::json(200, "{}")));
    window.set_new_ticket_subject(QStringLiteral("старая"));
    window.sign_out();
    // Before the portal has even heard of it.
    EXPECT_FALSE(window.signed_in());
    EXPECT_EQ(window.current_page(), MainWindow::SignInPage);
    EXPECT_EQ(window.auth_mode(), MainWindow::LoginMode);
    EXPECT_EQ(window.signed_in_user_label(), QString());
    EXPECT_EQ(window.new_ticket_subject(), QString());
    EXPECT_FALSE(snapshot(*session).refresh_token);
    ASSERT_TRUE(
        wait_until([&] { return !portal.requests_to("POST", "/api/auth/logout").empty(); }));
    // The first logout is still unanswered at this point. This click must add no second request,
    // which the count at the end confirms.
    window.sign_out();

    // New token names, so that the checks below can tell the second session from the one that was
    // signed out.
    portal.set_reply("POST", "/api/auth/login",
                     Reply::json(200, test::auth_json("access-3", "refresh-3")));
    window.set_login_name(QStringLiteral("ivanov"));
    window.set_login_password(QStringLiteral("secret"));
    window.sign_in();
    // No settle here: the logout's worker is still held, and the point is to have a new session
    // running before it ends.
    ASSERT_TRUE(wait_until([&] { return window.signed_in(); }));
    window.set_new_ticket_subject(QStringLiteral("Printer"));
    // The old logout is answered now. If it cleared the session on arrival, the new tokens, the
    // page and the subject just typed would be lost.
    gate.open();
    settle();

    EXPECT_TRUE(window.signed_in());
    EXPECT_EQ(window.current_page(), MainWindow::TicketsPage);
    EXPECT_EQ(window.new_ticket_subject(), QStringLiteral("Printer"));
    EXPECT_EQ(window.signed_in_user_label(), QStringLiteral("Иван Иванов"));
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_EQ(snapshot(*session).refresh_token, "refresh-3");
    EXPECT_EQ(load_session(store).refresh_token, "refresh-3");
    const auto logouts = portal.requests_to("POST", "/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    // The only logout carried the first session's token, so the second session was not revoked at
    // the portal.
    EXPECT_EQ(json::parse(logouts[0].body)["refreshToken"], "refresh-1");
}

// Two submits of the registration form, the first held: one request, and its answer is the
// one told; the next submit after it goes out again.
TEST_F(SignInFlow, OneRegistrationAtATime) {
    portal.set_handler("POST", "/api/auth/register",
                       gate.hold(Reply::json(200, R"({"message":"Регистрация успешна."})")));
    fill_registration(window);
    window.register_account();
    ASSERT_TRUE(
        wait_until([&] { return !portal.requests_to("POST", "/api/auth/register").empty(); }));
    // Sent while the first answer is held; it must be dropped and not queued, as the count of 1
    // after settling shows.
    window.register_account();
    gate.open();
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    settle();
    EXPECT_EQ(portal.requests_to("POST", "/api/auth/register").size(), 1u);
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Регистрация успешна."));
    EXPECT_TRUE(snapshot(*ctx.registration_done).done);
    // Closes the first dialog; otherwise the wait below would be met at once by the old one.
    window.dialog_confirmed();

    portal.set_reply("POST", "/api/auth/register",
                     Reply::json(200, R"({"ok":false,"message":"username_taken"})"));
    // The earlier answer has freed the form, so this submit goes out and brings the count to 2,
    // even though the fields have not changed.
    window.register_account();
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    settle();
    EXPECT_EQ(portal.requests_to("POST", "/api/auth/register").size(), 2u);
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Логин уже занят."));
}

TEST_F(SignInFlow, RegistrationSendsTheFormAsTypedAndKeepsIt) {
    portal.set_reply("POST", "/api/auth/register", Reply::json(200, "{}"));
    fill_registration(window);
    window.register_account();
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    settle();
    const auto sent = portal.requests_to("POST", "/api/auth/register");
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent[0].body);
    EXPECT_EQ(body["username"], "newbie");
    // Blanks can be part of a password, so both copies are sent untouched, unlike the login above.
    EXPECT_EQ(body["password"], " pass ");
    EXPECT_EQ(body["passwordConfirm"], " pass ");
    EXPECT_EQ(body["organizationInn"], "7700000000");
    // The display name was not filled in; it is sent as null, not as an empty string.
    EXPECT_TRUE(body["displayName"].is_null());
    EXPECT_EQ(window.registration_message(), QString());
    // The boxes keep what was typed, blanks included: trimming is applied to the request and not
    // written back to the form.
    EXPECT_EQ(window.registration_login(), QStringLiteral(" newbie "));
    EXPECT_EQ(window.registration_password(), QStringLiteral(" pass "));
}

TEST_F(SignInFlow, RecoverySendsTheTrimmedTextAndKeepsTheForm) {
    portal.set_reply("POST", "/api/auth/forgot-password", Reply::json(200, "{}"));
    window.set_recovery_login(QStringLiteral("  ivanov "));
    window.send_password_recovery();
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    settle();
    const auto sent = portal.requests_to("POST", "/api/auth/forgot-password");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body)["emailOrUsername"], "ivanov");
    // As with registration, only the request is trimmed; the box still shows the blanks.
    EXPECT_EQ(window.recovery_login(), QStringLiteral("  ivanov "));
}

}  // namespace
}  // namespace vozor

namespace vozor {
namespace {

// The list is set before signing in, so the login's own load brings these four tickets and no
// second request is needed for the filters.
TEST_F(SignInFlow, TicketListFiltersLocallyAndKeepsAnUnchangedModel) {
    portal.set_reply(
        "GET", "/api/tickets",
        Reply::json(
            200,
            R"([{"id":1,"subject":"Принтер 100%1","status":"Новая","priority":"Высокий","description":"Не печатает"},
                {"id":2,"subject":"Сеть","status":"ЗАКРЫТА","priority":"Низкий"},
                {"id":3,"subject":"Почта","status":"Не выполнена","priority":"Низкий"},
                {"id":4,"subject":"Доступ","status":"В работе","priority":"Низкий","description":""}])"));
    sign_in();
    const auto ids = [&] {
        std::vector<qint64> out;
        for (const TicketRowData& row : window.ticket_rows_model().rows()) {
            out.push_back(row.id);
        }
        return out;
    };
    // Closed tickets are hidden at first. Both 2 and 3 count as closed: "ЗАКРЫТА" in spite of its
    // capitals, and "Не выполнена" as well.
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 4}));

    int resets = 0;
    // The connection ends with the body, whose counter it writes.
    QObject counting;
    QObject::connect(window.ticket_rows(), &QAbstractItemModel::modelReset, &counting,
                     [&] { ++resets; });
    // The search ignores case, and a blank query shows the whole visible list. "без описания"
    // finds ticket 4 through the text shown for its empty description, not through anything the
    // portal sent. "100%1" must be matched letter by letter, though %1 is a place marker for
    // QString::arg.
    const std::vector<std::pair<QString, std::vector<qint64>>> searches = {
        {QStringLiteral("ПРИНТЕР"), {1}},
        {QStringLiteral("  "), {1, 4}},
        {QStringLiteral("без описания"), {4}},
        {QStringLiteral("100%1"), {1}},
    };
    for (const auto& [query, expected] : searches) {
        window.set_ticket_search(query);
        // The property and its callback are separate, so both are called, as the search box would
        // do. The rows are compared right away, with no waiting, so the filter has to work
        // locally.
        window.ticket_search_changed(query);
        EXPECT_EQ(ids(), expected) << query.toStdString();
    }
    settle();

    // Showing completed tickets brings back the closed ones.
    window.set_ticket_search(QString());
    window.set_hide_closed_tickets(false);
    // The search text was emptied without its callback, so the toggle must filter by the text as
    // it is now. With the last query still in force, only ticket 1 would show.
    window.hide_closed_toggled(false);
    EXPECT_EQ(ids(), (std::vector<qint64>{1, 2, 3, 4}));
    // The switch is also written to the shared settings, not just to the window.
    EXPECT_FALSE(snapshot(*settings).hide_closed_tickets);

    // A refresh that changes nothing leaves the model alone.
    resets = 0;
    ctx.hooks->start_ticket_list_load();
    ASSERT_TRUE(wait_until([&] { return portal.requests_to("GET", "/api/tickets").size() == 2; }));
    settle();
    // The count is read only after the second answer has arrived and been handled; earlier, zero
    // would prove nothing. A reset for an unchanged list would make views drop their position.
    EXPECT_EQ(resets, 0);
    settle();
}

}  // namespace
}  // namespace vozor

namespace vozor {
namespace {

TEST_F(SignInFlow, PollReloadsNotificationsOnlyAfterASuccessfulAnswer) {
    sign_in();
    portal.set_reply(
        "GET", "/api/notifications",
        Reply::json(
            200,
            R"({"count":1,"notifications":[{"id":9000000000,"isRead":false,"title":"Ответ","ticketId":5000000001}],"lastId":9000000000})"));
    // A count of 5 in place of the 3 from the sign-in, so the text on the window shows whether the
    // count was loaded again.
    portal.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, R"({"count":5})"));

    portal.set_reply("GET", "/api/notifications/poll", Reply::json(500, ""));
    ctx.hooks->start_notification_poll();
    ASSERT_TRUE(wait_until(
        [&] { return portal.requests_to("GET", "/api/notifications/poll").size() == 1; }));
    settle();
    // After a failed poll, neither the list nor the count is asked for again, so the window still
    // shows 3.
    EXPECT_TRUE(portal.requests_to("GET", "/api/notifications").empty());
    EXPECT_EQ(window.unread_count_text(), QStringLiteral("3"));

    // The successful answer carries no notifications at all. The success alone has to start both
    // reloads.
    portal.set_reply("GET", "/api/notifications/poll", Reply::json(200, R"({"notifications":[]})"));
    ctx.hooks->start_notification_poll();
    // Count and list come from separate requests that may finish in either order, so each is
    // waited for on its own.
    ASSERT_TRUE(wait_until([&] { return window.unread_count_text() == QStringLiteral("5"); }));
    ASSERT_TRUE(wait_until([&] { return window.notification_rows_model().rows().size() == 1; }));
    settle();
    const NotificationRowData& row = window.notification_rows_model().rows()[0];
    // Both ids are above 32 bits and must arrive in the row unchanged.
    EXPECT_EQ(row.id, 9000000000);
    EXPECT_EQ(row.ticket_id, 5000000001);
    EXPECT_TRUE(row.unread);
    const auto polls = portal.requests_to("GET", "/api/notifications/poll");
    // The last of the two polls, the successful one, must have carried the session's token.
    EXPECT_EQ(polls.back().header("authorization"), "Bearer access-1");
}

}  // namespace
}  // namespace vozor
