// A portal address changed on the settings page while a user is signed in,
// end to end: the wiring with the real workflows against two fake portals.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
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
#include "support/direct_writes.h"
#include "support/frozen_folder.h"
#include "support/key_that_stays.h"
#include "support/run_posted.h"
#include "support/settle.h"
#include "support/wait_until.h"
#include "workflows/settings_page.h"

namespace vozor {
namespace {

using fakeportal::FakePortal;
using fakeportal::RecordedRequest;
using fakeportal::Reply;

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

// Holds the store's lock the way another process does (a second start stopped in its write,
// a home folder on a slow share): every write waits for it, reads go on.
class HeldStoreLock {
public:
    explicit HeldStoreLock(const platform::Registry& registry)
        : fd_(::open(registry.lock_file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    HeldStoreLock(const HeldStoreLock&) = delete;
    HeldStoreLock& operator=(const HeldStoreLock&) = delete;
    ~HeldStoreLock() { release(); }

    bool held() const { return held_; }
    void release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A portal whose one user signs in with `token` and has one notification.
void serve_user(FakePortal& portal, const std::string& token, const std::string& notification) {
    portal.set_reply("POST", "/api/auth/login",
                     Reply::json(200, test::auth_json(token, token + "-refresh")));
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
        test::save_settings(store, settings);
        ctx.window = &window;
        ctx.api = init_app_state(store);
        ctx.state = make_shared_locked(AppState{});
        ctx.confirm = make_shared_locked(ConfirmState{});
        timers = wire_ui(ctx, program_workflows());
    }

    void TearDown() override {
        timers = {};
        // No write of this test's lands in its folder as the folder goes.
        ASSERT_TRUE(settle());
    }

    void sign_in() {
        window.set_login_name(QStringLiteral("ivanov"));
        window.set_login_password(QStringLiteral("secret"));
        window.dialog_cancelled();
        window.sign_in();
        ASSERT_TRUE(test::wait_until([&] { return window.signed_in(); }));
    }

    // The old portal was sent the sign-out of the session it issued, and the
    // new one none.
    void expect_old_session_revoked() {
        const auto logouts = old_portal.requests_to("POST", "/api/auth/logout");
        ASSERT_EQ(logouts.size(), 1u);
        EXPECT_NE(logouts[0].body.find("\"old-token-refresh\""), std::string::npos);
        EXPECT_EQ(logouts[0].header("authorization"), "Bearer old-token");
        EXPECT_TRUE(new_portal.requests_to("POST", "/api/auth/logout").empty());
        ASSERT_TRUE(store_flushed());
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

    // The settings as stored, read without the write-back of load_settings.
    AppSettings stored_settings() const {
        return settings_from(
            store.registry->open_key(platform::kRootKey).value_or(platform::KeyValues{}));
    }

    bool store_flushed() { return store.writer->flush(std::chrono::seconds(30)); }
    // The workers, their completions and the store's writes have all ended.
    bool settle() { return test::settle(*store.writer, test::run_posted); }
    // Nothing is queued for the store or being written.
    bool store_idle_now() { return store.writer->flush(std::chrono::milliseconds(0)); }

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
    ASSERT_TRUE(test::wait_until([&] { return !notification_titles().empty(); }));
    EXPECT_EQ(notification_titles(), std::vector<QString>{QStringLiteral("Старое уведомление")});

    window.show_settings_page();
    window.set_server_address(QString::fromStdString(new_portal.base_url()));
    window.apply_settings();
    ASSERT_TRUE(test::wait_until([&] { return window.dialog_visible() && !window.signed_in(); }));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Настройки сохранены"));
    EXPECT_TRUE(notification_titles().empty());
    ASSERT_TRUE(test::wait_until([&] { return window.current_page() == 0; }));
    ASSERT_TRUE(settle());
    expect_old_session_revoked();
    const std::size_t old_requests = old_portal.requests().size();
    new_portal.clear_requests();

    sign_in();
    window.show_notifications_page();
    ASSERT_TRUE(test::wait_until([&] { return !notification_titles().empty(); }));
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
    workflows::adopt_stored_portal_address(ctx);
    ASSERT_TRUE(test::wait_until([&] { return !window.signed_in(); }));
    EXPECT_FALSE(window.signed_in());
    ASSERT_TRUE(settle());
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
             // A change: a save that changes nothing writes nothing.
             window.set_check_updates_at_start(!window.check_updates_at_start());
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
        ASSERT_TRUE(test::wait_until([&] { return held.write_waiting(); }));
        // A worker may take the lock for a moment; a held write would keep it.
        EXPECT_TRUE(test::wait_until([&] { return settings_lock_free(); }));
        held.release();
        EXPECT_TRUE(test::wait_until(c.done));
        ASSERT_TRUE(settle());
    }
}

// Clicks made while the first click's write waits in the store return at
// once, and the store ends with the last click's choice.
TEST_F(SettingsFlow, HideCompletedClicksAreStoredInClickOrder) {
    {
        HeldKeyWrite held(*store.registry, platform::kRootKey);
        ASSERT_TRUE(held.made());
        click_hide_completed(false);
        ASSERT_TRUE(test::wait_until([&] { return held.write_waiting(); }));
        // A held lock would keep the next click waiting for ever; a worker may take it for
        // a moment.
        ASSERT_TRUE(test::wait_until([&] { return settings_lock_free(); }));
        click_hide_completed(true);
        click_hide_completed(false);
        held.release();
    }
    ASSERT_TRUE(store_flushed());
    EXPECT_FALSE(load_settings(store).hide_closed_tickets);
    click_hide_completed(true);
    ASSERT_TRUE(store_flushed());
    EXPECT_TRUE(load_settings(store).hide_closed_tickets);
}

// Another process holds the store's lock. Each action returns on the UI thread, and what it
// shows needs no store: the events go on while every write waits. Once the lock is released,
// the store holds the change.
TEST_F(SettingsFlow, NothingWaitsForAHeldStoreLock) {
    old_portal.set_reply("POST", "/api/auth/refresh",
                         Reply::json(200, test::auth_json("fresh-token", "fresh-refresh")));
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> shown;   // while the lock is held
        std::function<bool()> stored;  // once it is released
    };
    const Case cases[] = {
        {"Выход", [&] { window.sign_out(); },
         [&] { return window.current_page() == 0 && !window.signed_in(); },
         [&] { return !load_session(store).access_token && !load_session(store).refresh_token; }},
        {"list tick with a token refresh",
         [&] {
             old_portal.set_replies("GET", "/api/tickets",
                                    {Reply::json(401, "{}"), Reply::json(200, "[]")});
             window.show_tickets_page();
         },
         [&] {
             return old_portal.requests_to("GET", "/api/tickets").size() >= 2 &&
                    current_access_token(*ctx.api) == "fresh-token";
         },
         [&] { return load_session(store).refresh_token == "fresh-refresh"; }},
        {"settings save",
         [&] {
             window.show_settings_page();
             window.set_update_server_address(QStringLiteral("https://u2.example"));
             window.apply_settings();
         },
         [&] { return snapshot(*ctx.api->settings).update_base_url == "https://u2.example"; },
         [&] {
             return stored_settings().update_base_url == "https://u2.example" &&
                    window.dialog_message() == QStringLiteral("Настройки сохранены");
         }},
        {"new address",
         [&] {
             window.show_settings_page();
             window.set_server_address(QString::fromStdString(new_portal.base_url()));
             window.apply_settings();
         },
         [&] { return !window.signed_in() && !has_session(*ctx.api->session); },
         [&] {
             return stored_settings().base_url == new_portal.base_url() &&
                    !load_session(store).refresh_token;
         }},
        {"reset",
         [&] {
             window.request_settings_reset();
             window.dialog_confirmed();
         },
         [&] { return !window.signed_in() && snapshot(*ctx.api->settings).base_url.empty(); },
         [&] {
             return !store.registry->open_key(platform::kSessionKey) &&
                    stored_settings().base_url.empty() &&
                    window.dialog_message() == QStringLiteral("Настройки очищены");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!window.signed_in()) {
            sign_in();
        }
        // The loads a sign-in started are over, so a case's own load is not folded into one
        // of them and left to the next timer tick.
        ASSERT_TRUE(test::wait_until([&] { return ctx.flow->calls_in_flight.empty(); }));
        ASSERT_TRUE(store_flushed());
        HeldStoreLock held(*store.registry);
        ASSERT_TRUE(held.held());
        c.act();
        ASSERT_TRUE(test::wait_until(c.shown));
        EXPECT_FALSE(store_idle_now());  // the change waits for the lock
        held.release();
        ASSERT_TRUE(store_flushed());
        EXPECT_TRUE(test::wait_until(c.stored));
        ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));
    }
}

// A reset while a session write waits in the store: the write lands first, then the reset,
// and neither the token nor the old address comes back.
TEST_F(SettingsFlow, AResetWithAWriteInFlightBringsNothingBack) {
    sign_in();
    ASSERT_TRUE(store_flushed());
    {
        HeldKeyWrite held(*store.registry, platform::kSessionKey);
        ASSERT_TRUE(held.made());
        // The poll keeps the newest notification id: a session write.
        window.show_notifications_page();
        ASSERT_TRUE(test::wait_until([&] { return held.write_waiting(); }));
        window.request_settings_reset();
        window.dialog_confirmed();
        EXPECT_FALSE(has_session(*ctx.api->session));
        held.release();
        ASSERT_TRUE(test::wait_until(
            [&] { return window.dialog_message() == QStringLiteral("Настройки очищены"); }));
    }
    ASSERT_TRUE(settle());
    EXPECT_FALSE(load_session(store).access_token);
    EXPECT_FALSE(load_session(store).refresh_token);
    EXPECT_EQ(stored_settings().base_url, "");
    // The reset signs the session out at its portal.
    const auto logouts = old_portal.requests_to("POST", "/api/auth/logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_NE(logouts[0].body.find("\"old-token-refresh\""), std::string::npos);
}

// A second start stores its update server between this instance's save of the settings page
// and the write of it: the switch stays, and the page's own change lands beside it.
TEST_F(SettingsFlow, ASecondStartsSwitchStaysThroughASettingsSave) {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    queue_store_step(store, [opened](const SettingsStore&) { opened.wait(); });
    window.set_autostart_enabled(true);
    window.apply_settings();
    apply_switches(parse_switches({"-updateserver", "https://second.example"}), store, {});
    open.set_value();
    ASSERT_TRUE(test::wait_until(
        [&] { return window.dialog_message() == QStringLiteral("Настройки сохранены"); }));
    ASSERT_TRUE(store_flushed());
    EXPECT_EQ(stored_settings().update_base_url, "https://second.example");
    EXPECT_TRUE(stored_settings().autostart_enabled);
}

// The old portal never answers the sign-out of the session a new address ended; the next
// saves reach the store at once all the same.
TEST_F(SettingsFlow, ADeadOldPortalHoldsNoSaveBack) {
    // Answered when the test ends, however it ends.
    struct Answer {
        std::promise<void> promise;
        ~Answer() { promise.set_value(); }
    } answer;
    std::shared_future<void> answered = answer.promise.get_future().share();
    old_portal.set_handler("POST", "/api/auth/logout", [answered](const RecordedRequest&) {
        answered.wait();
        return Reply::json(200, "{}");
    });
    sign_in();
    window.show_settings_page();
    window.set_server_address(QString::fromStdString(new_portal.base_url()));
    window.apply_settings();
    ASSERT_TRUE(test::wait_until(
        [&] { return !old_portal.requests_to("POST", "/api/auth/logout").empty(); }));
    for (const char* address : {"https://u1.example", "https://u2.example", "https://u3.example"}) {
        window.set_update_server_address(QString::fromLatin1(address));
        window.apply_settings();
    }
    ASSERT_TRUE(store_flushed());
    EXPECT_EQ(stored_settings().update_base_url, "https://u3.example");
    EXPECT_EQ(stored_settings().base_url, new_portal.base_url());
}

// The settings folder turned read-only: a save says it failed, and so does the same save
// again, while the store and the next start keep the old address. Once the folder takes
// writes again, the same save stores it and says so.
TEST_F(SettingsFlow, EverySaveTellsWhatAReadOnlyStoreHolds) {
    ASSERT_TRUE(store_flushed());
    auto save = [&] {
        window.dialog_cancelled();
        window.show_settings_page();
        window.set_server_address(QString::fromStdString(new_portal.base_url()));
        window.apply_settings();
        EXPECT_TRUE(test::wait_until([&] { return window.dialog_visible(); }));
        return window.dialog_message();
    };
    const QString failed = QStringLiteral("Не удалось сохранить настройки");
    {
        test::FrozenFolder frozen(store.registry->root());
        if (!frozen.frozen()) {
            GTEST_SKIP() << "the file system cannot make the settings folder immutable";
        }
        EXPECT_EQ(save(), failed);
        EXPECT_EQ(save(), failed);
        ASSERT_TRUE(store_flushed());
        EXPECT_EQ(stored_settings().base_url, old_portal.base_url());
        const SharedApiClient next_start =
            init_app_state(SettingsStore{store.registry, store.protector});
        EXPECT_EQ(snapshot(*next_start->settings).base_url, old_portal.base_url());
    }
    EXPECT_EQ(save(), QStringLiteral("Настройки сохранены"));
    EXPECT_EQ(stored_settings().base_url, new_portal.base_url());
}

// "Выход", or "Сброс" and "Да", while the settings folder is read-only and the portal's
// logout answers 503: the next start is signed out all the same, as the stored tokens no
// longer open, and a reset says that the settings stay, as the next start reads them. Where
// the key cannot be renewed either, the sign-out is neither stored nor revoked, and the user
// is told.
TEST_F(SettingsFlow, ASignOutTheStoreRefusesHoldsOrIsTold) {
    old_portal.set_reply("POST", "/api/auth/logout", Reply::json(503, "{}"));
    platform::ProtectionKey fixed{};
    fixed.fill(0x45);
    const auto stays = std::make_shared<test::KeyThatStays>(fixed);
    const QString told = QStringLiteral(
        "Не удалось завершить сеанс: при следующем запуске программа может снова "
        "войти под этой учетной записью.");
    const QString not_cleared = QStringLiteral("Не удалось очистить настройки");
    struct Case {
        const char* name;
        bool reset;
        std::shared_ptr<platform::DataProtector> protector;
        QString message;  // empty: none
        bool next_start_signed_in;
    };
    const Case cases[] = {
        {"sign-out, renewed key", false, store.protector, {}, false},
        {"sign-out, key that stays", false, stays, told, true},
        {"reset, renewed key", true, store.protector, not_cleared, false},
        {"reset, key that stays", true, stays, told, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(worker_pool().wait_idle(std::chrono::seconds(30)));
        ctx.api->store.protector = c.protector;
        {
            // A reset before left no portal in memory.
            std::lock_guard lock(ctx.api->settings->mutex);
            ctx.api->settings->value.base_url = old_portal.base_url();
        }
        sign_in();
        ASSERT_TRUE(settle());
        test::FrozenFolder frozen(store.registry->root());
        if (!frozen.frozen()) {
            GTEST_SKIP() << "the file system cannot make the settings folder immutable";
        }
        window.dialog_cancelled();
        if (c.reset) {
            window.show_settings_page();
            window.request_settings_reset();
            window.dialog_confirmed();
            EXPECT_FALSE(window.signed_in());
        } else {
            window.sign_out();
            ASSERT_TRUE(test::wait_until([&] {
                return window.current_page() == MainWindow::SignInPage && !window.signed_in();
            }));
        }
        ASSERT_TRUE(settle());
        ASSERT_EQ(old_portal.requests_to("POST", "/api/auth/logout").size(), 1u);
        old_portal.clear_requests();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(test::wait_until([&] { return window.dialog_message() == c.message; }));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(window.dialog_visible(), !c.message.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(window.dialog_message(), c.message);
        }
        const SettingsStore next_start{store.registry, c.protector};
        EXPECT_EQ(load_session(next_start).refresh_token.has_value(), c.next_start_signed_in);
        EXPECT_EQ(stored_settings().base_url, old_portal.base_url());
    }
}

}  // namespace
}  // namespace vozor
