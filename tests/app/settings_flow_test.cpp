// A portal address changed on the settings page while a user is signed in,
// end to end: the wiring with the real workflows against two fake portals.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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

// Holds the next write of one key of the store inside the store: the key's
// file becomes a named pipe, and a write reads the key first (it keeps the
// key's other values), so it waits in that read until release() feeds the
// pipe the key as it was.
class HeldKeyWrite {
public:
    HeldKeyWrite(const platform::Registry& registry, std::string_view key)
        : file_(registry.key_file(key)) {
        {
            std::ifstream in(file_, std::ios::binary);
            before_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::filesystem::remove(file_);
        made_ = ::mkfifo(file_.c_str(), 0600) == 0;
    }
    HeldKeyWrite(const HeldKeyWrite&) = delete;
    HeldKeyWrite& operator=(const HeldKeyWrite&) = delete;
    ~HeldKeyWrite() {
        release();
        if (std::filesystem::is_fifo(file_)) {
            std::filesystem::remove(file_);
            std::ofstream(file_, std::ios::binary) << before_;
        }
    }

    bool made() const { return made_; }

    // True once a write has opened the pipe: it waits inside the store.
    bool write_waiting() {
        if (pipe_ < 0) {
            pipe_ = ::open(file_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        return pipe_ >= 0;
    }

    void release() {
        if (pipe_ >= 0) {
            const bool fed = ::write(pipe_, before_.data(), before_.size()) ==
                             static_cast<ssize_t>(before_.size());
            EXPECT_TRUE(fed);
            ::close(pipe_);
            pipe_ = -1;
        }
    }

private:
    std::filesystem::path file_;
    std::string before_;
    bool made_ = false;
    int pipe_ = -1;
};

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

    void click_hide_completed(bool hide) {
        window.set_hide_closed_tickets(hide);
        window.hide_closed_toggled(hide);
    }

    // Whether another thread may take the settings lock now.
    bool settings_lock_free() const {
        std::mutex& mutex = ctx.api->settings->mutex;
        if (!mutex.try_lock()) {
            return false;
        }
        mutex.unlock();
        return true;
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

// A store write waits inside the store while the settings lock stays free, so
// nothing that takes the lock (a click, a request) waits for the disk.
TEST_F(SettingsFlow, NoStoreWriteHoldsTheSettingsLock) {
    struct Case {
        const char* name;
        std::string_view key;
        std::function<void()> start;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Скрыть выполненные", platform::kRootKey, [&] { click_hide_completed(false); },
         [] { return worker_pool().pending() == 0; }},
        {"sign-in", platform::kSessionKey,
         [&] {
             window.set_login_name(QStringLiteral("ivanov"));
             window.set_login_password(QStringLiteral("secret"));
             window.sign_in();
         },
         [&] { return window.signed_in(); }},
        {"settings page", platform::kRootKey,
         [&] {
             window.show_settings_page();
             window.apply_settings();
         },
         // Saved, and back on the ticket list.
         [&] {
             return window.dialog_message() == QStringLiteral("Настройки сохранены") &&
                    window.current_page() == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldKeyWrite held(*store.registry, c.key);
        ASSERT_TRUE(held.made());
        c.start();
        ASSERT_TRUE(process_until([&] { return held.write_waiting(); }));
        EXPECT_TRUE(settings_lock_free());
        held.release();
        EXPECT_TRUE(process_until(c.done));
        ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));
        QCoreApplication::processEvents();
    }
}

// Clicks made while the first click's write waits in the store return at
// once, and the store ends with the last click's choice.
TEST_F(SettingsFlow, HideCompletedClicksAreStoredInClickOrder) {
    {
        HeldKeyWrite held(*store.registry, platform::kRootKey);
        ASSERT_TRUE(held.made());
        click_hide_completed(false);
        ASSERT_TRUE(process_until([&] { return held.write_waiting(); }));
        // A held lock would keep the next click waiting for ever.
        ASSERT_TRUE(settings_lock_free());
        click_hide_completed(true);
        click_hide_completed(false);
        held.release();
    }
    ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));
    EXPECT_FALSE(load_settings(store).hide_closed_tickets);
    click_hide_completed(true);
    ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));
    EXPECT_TRUE(load_settings(store).hide_closed_tickets);
}

}  // namespace
}  // namespace vozor
