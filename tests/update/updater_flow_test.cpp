// The updater through MainWindow with no QML: the check's outcomes, the offer, the install's
// progress and failure, one install at a time, the report of a failed script run, and the
// messages and checks that wait behind a report or a progress.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

#include "api/api_client.h"
#include "app/init.h"
#include "app/wiring.h"
#include "core/settings.h"
#include "core/state.h"
#include "flow_support.h"
#include "install_setup.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/message_flow.h"
#include "shell/show_message.h"
#include "temp_folder.h"
#include "temp_home.h"
#include "update/updater.h"
#include "update_server.h"
#include "workflows/register.h"

namespace vozor::update {
namespace {

using fakeportal::Reply;
using namespace std::chrono_literals;

using test::wait_until;

// Pumps the UI thread for `span`, for what must not happen meanwhile.
void pump_for(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

constexpr std::string_view kNewer =
    R"({"version":"1.2.0","url":"%URL%","sha256":"%SHA%","notes":"C"})";

class UpdaterFlow : public testing::UpdateServer {
protected:
    void SetUp() override {
        testing::UpdateServer::SetUp();
        ctx.window = &window;
        ctx.confirm = make_shared_locked(ConfirmState{});
        options.feed = {5s, 5s};
        options.quit = [this] { ++quits; };
        options.install_setup = [this] { return testing::install_setup_in(dir.path()); };
        testing::write_file(dir / "app" / "client", "old");
        window.set_update_server_address(QString::fromStdString(server.base_url()));
    }

    void TearDown() override { download_gate.open(); }

    void registered() { register_update_handlers(ctx, options, dir / "outcome"); }

    // The package download answers `bytes` once download_gate opens.
    void hold_download(std::string bytes) {
        server.set_handler("GET", "/dl/client", [this, bytes](const fakeportal::RecordedRequest&) {
            download_gate.wait();
            return Reply::bytes(bytes);
        });
    }

    // Counts the update checks that the wiring starts by itself.
    void count_checks() {
        auto check = ctx.hooks->check_for_updates;
        ctx.hooks->check_for_updates = [this, check](bool interactive) {
            ++checks;
            check(interactive);
        };
    }

    void feed(std::string_view body) {
        server.set_reply("GET", "/updates/client/latest.json", Reply::json(200, std::string(body)));
    }

    std::string newer_feed(const std::string& package_path, const std::string& sha) {
        std::string text(kNewer);
        text.replace(text.find("%URL%"), 5, url(package_path));
        text.replace(text.find("%SHA%"), 5, sha);
        return text;
    }

    void check(bool interactive) { ctx.hooks->check_for_updates(interactive); }

    std::size_t feed_requests() {
        return server.requests_to("GET", "/updates/client/latest.json").size();
    }

    std::optional<PendingAction> pending() { return snapshot(*ctx.confirm).pending; }

    void expect_notice(const QString& title, const QString& message) {
        EXPECT_TRUE(window.dialog_visible());
        EXPECT_EQ(window.dialog_title(), title);
        EXPECT_EQ(window.dialog_message(), message);
        EXPECT_EQ(window.dialog_confirm_text(), QStringLiteral("OK"));
        EXPECT_EQ(window.dialog_cancel_text(), QString());
        EXPECT_FALSE(window.dialog_progress_visible());
        ASSERT_TRUE(pending());
        EXPECT_TRUE(std::holds_alternative<NoticeAction>(*pending()));
    }

    testing::TempFolder dir;
    MainWindow window;
    AppContext ctx;
    UpdaterOptions options;
    int quits = 0;
    int checks = 0;
    test::Gate download_gate;
};

TEST_F(UpdaterFlow, BlankAddressIsToldOnlyToTheTrayAndSendsNothing) {
    registered();
    window.set_update_server_address(QStringLiteral(" \t "));
    check(false);
    EXPECT_FALSE(window.dialog_visible());
    check(true);
    expect_notice(QStringLiteral("Обновления"),
                  QStringLiteral("Адрес сервера обновлений не указан."));
    pump_for(100ms);
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(UpdaterFlow, NoUpdateAndFailuresAreSilentAtStartUp) {
    registered();
    {
        std::lock_guard lock(ctx.confirm->mutex);
        ctx.confirm->value.pending = OpenSettingsAction{};
    }
    feed(R"({"version":"1.1.185","url":"u"})");
    check(false);
    ASSERT_TRUE(wait_until([&] { return feed_requests() == 1; }));
    server.set_reply("GET", "/updates/client/latest.json", Reply::json(404, "{}"));
    check(false);
    ASSERT_TRUE(wait_until([&] { return feed_requests() == 2; }));
    pump_for(200ms);
    EXPECT_FALSE(window.dialog_visible());
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<OpenSettingsAction>(*pending()));

    check(true);
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    expect_notice(QStringLiteral("Ошибка обновления"),
                  QStringLiteral("Сервер обновлений вернул статус 404 Not Found"));

    window.set_dialog_visible(false);
    feed(R"({"version":"1.1.185","url":"u"})");
    check(true);
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    expect_notice(QStringLiteral("Обновления"), QStringLiteral("Обновлений нет."));
}

TEST_F(UpdaterFlow, OfferThenAFailedInstallWhileOtherChecksAreDropped) {
    registered();
    hold_download("new program");
    feed(newer_feed("/dl/client", testing::sha256_hex("something else")));
    check(false);
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Доступно обновление"));
    EXPECT_TRUE(window.dialog_message().startsWith(
        QStringLiteral("Доступна версия 1.2.0. Текущая версия 1.1.185.\n\nЧто нового:\n1.2.0: C")));
    EXPECT_EQ(window.dialog_confirm_text(), QStringLiteral("Обновить"));
    EXPECT_EQ(window.dialog_cancel_text(), QStringLiteral("Позже"));
    ASSERT_TRUE(pending());
    ASSERT_TRUE(std::holds_alternative<InstallUpdateAction>(*pending()));
    EXPECT_EQ(std::get<InstallUpdateAction>(*pending()).offer.version, "1.2.0");

    confirm_dialog_accept(ctx);
    EXPECT_TRUE(window.dialog_progress_visible());
    EXPECT_EQ(window.dialog_progress_text(), QStringLiteral("Загрузка: 0%"));
    // While the download runs: cancel, confirm and new checks change nothing.
    confirm_dialog_cancel(ctx);
    confirm_dialog_accept(ctx);
    check(true);
    pump_for(300ms);
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_TRUE(window.dialog_progress_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Доступно обновление"));
    EXPECT_EQ(feed_requests(), 1u);

    download_gate.open();
    ASSERT_TRUE(wait_until([&] { return !window.dialog_progress_visible(); }));
    expect_notice(QStringLiteral("Ошибка обновления"),
                  QStringLiteral("Контрольная сумма обновления не совпадает."));
    EXPECT_EQ(server.requests_to("GET", "/dl/client").size(), 1u);
    EXPECT_EQ(quits, 0);

    // The install is over: a check waits for its report to close, then goes through.
    check(true);
    pump_for(200ms);
    EXPECT_EQ(feed_requests(), 1u);
    confirm_dialog_accept(ctx);
    ASSERT_TRUE(wait_until([&] { return feed_requests() == 2; }));
}

TEST_F(UpdaterFlow, SuccessfulInstallQuits) {
    // A program for this machine: the head of this test's own.
    const std::string package = testing::read_file("/proc/self/exe").substr(0, 64) + "new program";
    // Trailers come after the body, one of them a blank-looking line: no second head.
    Reply chunked = Reply::bytes(package);
    chunked.no_content_length = true;
    chunked.pieces = {{0ms, package.substr(0, 4)}, {300ms, package.substr(4)}};
    chunked.trailers = {"X-Checksum: 1", " "};
    const struct {
        const char* what;
        Reply reply;
        QString text;
        qreal bar;
    } cases[] = {
        {"with a length", Reply::bytes(package), QStringLiteral("Загрузка: 100%"), 1.0},
        {"chunked with trailers", chunked, QStringLiteral("Загрузка..."), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.confirm = make_shared_locked(ConfirmState{});
        registered();
        server.set_reply("GET", "/dl/client", c.reply);
        feed(newer_feed("/dl/client", testing::sha256_hex(package)));
        const int before = quits;
        check(true);
        ASSERT_TRUE(wait_until([&] { return window.dialog_title() == "Доступно обновление"; }));
        confirm_dialog_accept(ctx);
        ASSERT_TRUE(
            wait_until([&] { return quits == before + 1 || !window.dialog_progress_visible(); }));
        ASSERT_EQ(quits, before + 1) << window.dialog_message().toStdString();
        EXPECT_EQ(window.dialog_progress_text(), c.text);
        EXPECT_EQ(window.dialog_progress(), c.bar);
        window.set_dialog_title({});
    }
}

TEST_F(UpdaterFlow, ProgressDisplay) {
    const struct {
        std::uint64_t downloaded, total;
        qreal bar;
        QString text;
    } cases[] = {
        {1, 8, 0.125, QStringLiteral("Загрузка: 13%")},
        {0, 0, 0, QStringLiteral("Загрузка...")},
        {5000, 0, 0, QStringLiteral("Загрузка...")},
        {10, 8, 1, QStringLiteral("Загрузка: 125%")},
        {8, 8, 1, QStringLiteral("Загрузка: 100%")},
    };
    for (const auto& c : cases) {
        window.set_dialog_progress_visible(false);
        show_update_progress(window, c.downloaded, c.total);
        EXPECT_TRUE(window.dialog_progress_visible());
        EXPECT_FLOAT_EQ(static_cast<float>(window.dialog_progress()), static_cast<float>(c.bar));
        EXPECT_EQ(window.dialog_progress_text(), c.text);
    }
}

TEST_F(UpdaterFlow, AFailedScriptRunIsReportedUntilClosedAndTheStartUpCheckWaits) {
    testing::TempHome home;  // the wiring writes the autostart entry
    testing::write_file(dir / "outcome", "error copy\n");
    // The feed still offers the version that failed.
    feed(newer_feed("/dl/client", testing::sha256_hex("new program")));
    SettingsStore store = test::portal_store(server, 0x5a);
    AppSettings settings;
    settings.base_url = "https://portal.example";
    settings.update_base_url = server.base_url();
    save_settings(store, settings);
    ctx.api = init_app_state(store);
    ctx.state = make_shared_locked(AppState{});
    WiringTimers timers = wire_ui(ctx, [this](AppContext& wired) {
        register_update_handlers(wired, options, dir / "outcome");
    });
    count_checks();
    const QString report = QStringLiteral(
        "Обновление не установлено: не удалось заменить файлы программы, прежняя версия "
        "восстановлена.");
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    expect_notice(QStringLiteral("Ошибка обновления"), report);
    EXPECT_FALSE(std::filesystem::exists(dir / "outcome"));

    // Past the start-up check, and with a check from the tray and a message on top.
    ASSERT_TRUE(wait_until([&] { return checks == 1; }));
    check(true);
    show_message(ctx, QStringLiteral("Ошибка"), QStringLiteral("Сбой"));
    pump_for(300ms);
    expect_notice(QStringLiteral("Ошибка обновления"), report);
    EXPECT_EQ(feed_requests(), 0u);

    // Closed: the message that waited, then the check's offer.
    window.dialog_confirmed();
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Сбой"));
    ASSERT_TRUE(wait_until([&] { return window.dialog_title() == "Доступно обновление"; }));
    EXPECT_EQ(feed_requests(), 1u);
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<InstallUpdateAction>(*pending()));
}

TEST_F(UpdaterFlow, AMessageDuringTheInstallWaitsBehindItsProgressAndItsReport) {
    // Signed in to the same server as portal: a refused refresh ends the session with a
    // message while the package is on its way.
    AppSettings settings;
    settings.base_url = server.base_url();
    AuthSession session;
    session.access_token = "access";
    session.refresh_token = "refresh";
    ctx = test::workflow_context(
        window, api_client_new(make_shared_locked(settings), make_shared_locked(session),
                               test::portal_store(server, 0x5a)));
    install_default_handlers(ctx);
    register_workflow_handlers(ctx);
    registered();
    window.set_signed_in(true);
    server.set_reply("GET", "/api/tickets", Reply::json(401, ""));
    server.set_reply("POST", "/api/auth/refresh", Reply::json(401, ""));
    hold_download("new program");
    feed(newer_feed("/dl/client", testing::sha256_hex("something else")));
    check(true);
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    window.dialog_confirmed();

    run_hook(ctx.hooks->start_ticket_list_load);
    ASSERT_TRUE(wait_until([&] { return !window.signed_in(); }));
    EXPECT_TRUE(window.dialog_progress_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Доступно обновление"));
    EXPECT_TRUE(std::holds_alternative<InstallUpdateAction>(*pending()));

    download_gate.open();
    ASSERT_TRUE(wait_until([&] { return !window.dialog_progress_visible(); }));
    pump_for(200ms);
    expect_notice(QStringLiteral("Ошибка обновления"),
                  QStringLiteral("Контрольная сумма обновления не совпадает."));

    window.dialog_cancelled();
    expect_notice(QStringLiteral("Ошибка"), QStringLiteral("Нужно войти заново."));
    window.dialog_confirmed();
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_FALSE(pending());
    ASSERT_TRUE(worker_pool().wait_idle(30s));
}

TEST_F(UpdaterFlow, AutomaticCheckSendsOneFeedRequestAfterTheStart) {
    testing::TempHome home;  // the wiring writes the autostart entry
    feed(R"({"version":"1.1.185","url":"u"})");
    SettingsStore store = test::portal_store(server, 0x5a);
    AppSettings settings;
    settings.base_url = "https://portal.example";
    settings.update_base_url = server.base_url();
    settings.auto_check_updates = true;
    save_settings(store, settings);
    ctx.api = init_app_state(store);
    ctx.state = make_shared_locked(AppState{});
    WiringTimers timers = wire_ui(ctx, [this](AppContext& wired) {
        register_update_handlers(wired, options, dir / "outcome");
    });
    count_checks();
    // Not during the start, nor by what it posts: by the start's timer.
    QCoreApplication::processEvents();
    EXPECT_EQ(checks, 0);
    ASSERT_TRUE(wait_until([&] { return feed_requests() == 1; }));
    EXPECT_EQ(checks, 1);
    pump_for(1500ms);
    EXPECT_EQ(feed_requests(), 1u);
    EXPECT_FALSE(window.dialog_visible());
}

}  // namespace
}  // namespace vozor::update
