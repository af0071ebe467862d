// A portal address changed on the settings page while a user is signed in,
// end to end: the wiring with the real workflows against two fake portals.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "app/handlers.h"
#include "app/init.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "fake_portal.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "sample_answers.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor {
namespace {

using fakeportal::FakePortal;
using fakeportal::RecordedRequest;
using fakeportal::Reply;

template <typename Done>
bool process_until(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 15000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A portal whose one user signs in with `token` and has one notification.
void serve_user(FakePortal& portal, const std::string& token, const std::string& notification) {
    portal.set_reply("POST", "/api/auth/login",
                     Reply::json(200, testing::auth_json(token, token + "-refresh")));
    portal.set_fallback([](const RecordedRequest&) { return Reply::json(200, "[]"); });
    portal.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, R"({"count":1})"));
    portal.set_reply("GET", "/api/meta/portal", Reply::json(200, R"({"organizationName":"Орг"})"));
    portal.set_reply("GET", "/api/profile", Reply::json(200, R"({"username":"ivanov"})"));
    portal.set_reply(
        "GET", "/api/notifications",
        Reply::json(200, R"({"count":1,"lastId":1,"notifications":[{"id":1,"title":")" +
                             notification + R"(","isRead":false}]})"));
}

class SettingsFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(old_portal.running() && new_portal.running());
        ASSERT_TRUE(scratch.isValid());
        // One bundle trusts both portals' authorities.
        const std::string bundle = scratch.filePath("ca.pem").toStdString();
        {
            std::ofstream out(bundle);
            for (const FakePortal* portal : {&old_portal, &new_portal}) {
                std::ifstream in(portal->ca_file());
                out << in.rdbuf() << "\n";
            }
        }
        ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
        serve_user(old_portal, "old-token", "Старое уведомление");
        serve_user(new_portal, "new-token", "Новое уведомление");

        platform::ProtectionKey key{};
        key.fill(0x44);
        store = SettingsStore{
            std::make_shared<platform::Registry>(scratch.filePath("store").toStdString()),
            std::make_shared<platform::KeyProtector>(key)};
        AppSettings settings;
        settings.base_url = old_portal.base_url();
        settings.auto_check_updates = false;
        settings.autostart_enabled = false;
        save_settings(store, settings);
        ctx.window = &window;
        ctx.api = init_app_state(store);
        ctx.state = make_shared_locked(AppState{});
        ctx.confirm = make_shared_locked(ConfirmState{});
        timers = wire_ui(ctx, program_workflows());
    }

    void TearDown() override {
        timers = {};
        ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));
        QCoreApplication::processEvents();
    }

    void sign_in() {
        window.set_login_name(QStringLiteral("ivanov"));
        window.set_login_password(QStringLiteral("secret"));
        window.dialog_cancelled();
        window.sign_in();
        ASSERT_TRUE(process_until([&] { return window.signed_in(); }));
    }

    // The old portal was sent the sign-out of the session it issued, and the
    // new one none.
    void expect_old_session_revoked() {
        const auto logouts = old_portal.requests_to("POST", "/api/auth/logout");
        ASSERT_EQ(logouts.size(), 1u);
        EXPECT_NE(logouts[0].body.find("\"old-token-refresh\""), std::string::npos);
        EXPECT_EQ(logouts[0].header("authorization"), "Bearer old-token");
        EXPECT_TRUE(new_portal.requests_to("POST", "/api/auth/logout").empty());
        EXPECT_FALSE(load_session(store).refresh_token);
    }

    std::vector<QString> notification_titles() const {
        std::vector<QString> titles;
        for (const NotificationRowData& row : window.notification_rows_model().rows()) {
            titles.push_back(row.title);
        }
        return titles;
    }

    FakePortal old_portal;
    FakePortal new_portal;
    QTemporaryDir scratch;
    SettingsStore store;
    MainWindow window;
    AppContext ctx;
    WiringTimers timers;
};

TEST_F(SettingsFlow, ANewAddressSignsOutAndTheNextSignInSeesOnlyTheNewPortal) {
    sign_in();
    window.show_notifications_page();
    ASSERT_TRUE(process_until([&] { return !notification_titles().empty(); }));
    EXPECT_EQ(notification_titles(), std::vector<QString>{QStringLiteral("Старое уведомление")});

    window.show_settings_page();
    window.set_server_address(QString::fromStdString(new_portal.base_url()));
    window.apply_settings();
    ASSERT_TRUE(process_until([&] { return window.dialog_visible() && !window.signed_in(); }));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Настройки сохранены"));
    EXPECT_TRUE(notification_titles().empty());
    ASSERT_TRUE(process_until([&] { return window.current_page() == 0; }));
    ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    expect_old_session_revoked();
    const std::size_t old_requests = old_portal.requests().size();
    new_portal.clear_requests();

    sign_in();
    window.show_notifications_page();
    ASSERT_TRUE(process_until([&] { return !notification_titles().empty(); }));
    EXPECT_EQ(notification_titles(), std::vector<QString>{QStringLiteral("Новое уведомление")});
    ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));

    EXPECT_EQ(old_portal.requests().size(), old_requests);
    ASSERT_FALSE(new_portal.requests().empty());
    for (const RecordedRequest& request : new_portal.requests()) {
        const auto authorization = request.header("authorization");
        EXPECT_TRUE(!authorization || *authorization == "Bearer new-token") << request.path;
    }
}

TEST_F(SettingsFlow, ASecondStartsNewAddressSignsOutAtTheOldPortal) {
    sign_in();
    // What a second start with "-server" does before it hands over.
    apply_switches(parse_switches({"-server", new_portal.base_url()}), store, {});
    adopt_stored_portal_address(ctx, window);
    EXPECT_FALSE(window.signed_in());
    ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));
    expect_old_session_revoked();
    EXPECT_EQ(window.server_address().toStdString(), new_portal.base_url());
}

}  // namespace
}  // namespace vozor
