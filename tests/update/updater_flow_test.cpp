// The updater through MainWindow with no QML: the check's outcomes, the offer, the install's
// progress and failure, one install at a time, the report of a failed script run, and the
// messages and checks that wait behind a report or a progress.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "api/api_client.h"
#include "app/init.h"
#include "app/wiring.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "flow_support.h"
#include "install_setup.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/message_flow.h"
#include "shell/show_message.h"
#include "support/direct_writes.h"
#include "support/gate.h"
#include "support/run_posted.h"
#include "support/settle.h"
#include "support/temp_home.h"
#include "support/wait_until.h"
#include "temp_folder.h"
#include "update/updater.h"
#include "update_server.h"
#include "workflows/register.h"
#include "zip_builder.h"

namespace vozor::update {
namespace {

using fakeportal::Reply;
using namespace std::chrono_literals;

using test::wait_until;

// Pumps the UI thread for `span`, for what must not happen meanwhile.
void pump_for(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        // The 5 ms limits one round of event handling, and the call returns early when nothing is
        // queued; the short sleep then keeps the loop from spinning. The span is a minimum: the
        // last round may run past it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// newer_feed() fills the two placeholders. The version must stay above 1.1.185, which the tests
// expect the program to report as its own.
constexpr std::string_view kNewer =
    R"({"version":"1.2.0","url":"%URL%","sha256":"%SHA%","notes":"C"})";

// Drives the updater through the hooks and a MainWindow object. The window is declared before the
// context that points to it, so it is destroyed after it; the server, in the base class, outlives
// both.
class UpdaterFlow : public test::UpdateServer {
protected:
    void SetUp() override {
        // The base goes first: the server's address is used below, and the certificate has to be
        // in place before a check connects.
        test::UpdateServer::SetUp();
        ctx.window = &window;
        ctx.confirm = make_shared_locked(ConfirmState{});
        options.feed = {5s, 5s};
        // Quitting is counted instead of carried out, so the test process survives a successful
        // install.
        options.quit = [this] { ++quits; };
        options.install_setup = [this] { return test::install_setup_in(dir.path()); };
        test::write_file(dir / "app" / "client", "old");
        window.set_update_server_address(QString::fromStdString(server.base_url()));
    }

    void TearDown() override {
        // A test that stopped at a failed assertion may have left a download handler waiting on
        // the gate. It is released here, before the gate and then the server are destroyed. Tests
        // that set up no API client have no store writer to settle.
        download_gate.open();
        if (ctx.api) {
            ASSERT_TRUE(test::settle(*ctx.api->store.writer, test::run_posted));
        }
    }

    void registered() { register_update_handlers(ctx, options, dir / "outcome"); }

    // The package download answers `bytes` once download_gate opens.
    void hold_download(std::string bytes) {
        // The bytes are captured by value because the handler runs when the request arrives, long
        // after this function has returned.
        server.set_handler("GET", "/dl/client", [this, bytes](const fakeportal::RecordedRequest&) {
            download_gate.wait();
            return Reply::bytes(bytes);
        });
    }

    // Counts the update checks that the wiring starts by itself.
    void count_checks() {
        // The present hook is copied first, so the wrapper forwards to it and not to itself. Call
        // this after the update handlers are registered, and before pumping events, or an early
        // check goes uncounted. The fixture's own check() uses the same hook and is counted too.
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
        // Both placeholders are five characters long, hence the fixed length in the two
        // replacements.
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
        // A missing action must stop here, before it is dereferenced. The assertion leaves just
        // this helper: the calling test carries on.
        ASSERT_TRUE(pending());
        EXPECT_TRUE(std::holds_alternative<NoticeAction>(*pending()));
    }

    test::TempFolder dir;
    MainWindow window;
    AppContext ctx;
    UpdaterOptions options;
    int quits = 0;
    int checks = 0;
    test::Gate download_gate;
};

TEST_F(UpdaterFlow, BlankAddressIsToldOnlyToTheTrayAndSendsNothing) {
    registered();
    // Spaces and a tab count as no address, the same as an empty string.
    window.set_update_server_address(QStringLiteral(" \t "));
    check(false);
    EXPECT_FALSE(window.dialog_visible());
    check(true);
    // There is no waiting before this: the notice is raised inside the call itself, without a
    // worker or a posted event.
    expect_notice(QStringLiteral("Обновления"),
                  QStringLiteral("Адрес сервера обновлений не указан."));
    // Gives a request sent by mistake time to arrive. The count below covers requests to any path,
    // not just the feed.
    pump_for(100ms);
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(UpdaterFlow, NoUpdateAndFailuresAreSilentAtStartUp) {
    registered();
    {
        // Plants an unrelated pending action as a marker. A silent check that touched the
        // confirmation state would replace it, and the comparison after the two checks would show
        // that.
        std::lock_guard lock(ctx.confirm->mutex);
        ctx.confirm->value.pending = OpenSettingsAction{};
    }
    // The same version as the running one, so there is nothing to offer.
    feed(R"({"version":"1.1.185","url":"u"})");
    check(false);
    ASSERT_TRUE(wait_until([&] { return feed_requests() == 1; }));
    server.set_reply("GET", "/updates/client/latest.json", Reply::json(404, "{}"));
    check(false);
    ASSERT_TRUE(wait_until([&] { return feed_requests() == 2; }));
    // The server counts a request when it arrives, before the answer is handled. This pause lets
    // both completions reach the UI thread, where a wrong dialog would appear.
    pump_for(200ms);
    EXPECT_FALSE(window.dialog_visible());
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<OpenSettingsAction>(*pending()));

    // The feed still answers 404; the same failure that was silent above is now shown because the
    // check is interactive.
    check(true);
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    expect_notice(QStringLiteral("Ошибка обновления"),
                  QStringLiteral("Сервер обновлений вернул статус 404 Not Found"));

    // Hidden by hand so that the next wait can be met just by the new notice, not by the old one
    // still on screen.
    window.set_dialog_visible(false);
    feed(R"({"version":"1.1.185","url":"u"})");
    check(true);
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    expect_notice(QStringLiteral("Обновления"), QStringLiteral("Обновлений нет."));
}

TEST_F(UpdaterFlow, OfferThenAFailedInstallWhileOtherChecksAreDropped) {
    registered();
    hold_download("new program");
    // The published checksum belongs to other bytes, so the download itself succeeds and the
    // install fails at the comparison.
    feed(newer_feed("/dl/client", test::sha256_hex("something else")));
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
    // Progress is up as soon as the offer is accepted, before events are pumped and while the
    // server still holds the package back.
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
    // Still the request that produced the offer: the interactive check made during the download
    // sent nothing.
    EXPECT_EQ(feed_requests(), 1u);

    download_gate.open();
    ASSERT_TRUE(wait_until([&] { return !window.dialog_progress_visible(); }));
    expect_notice(QStringLiteral("Ошибка обновления"),
                  QStringLiteral("Контрольная сумма обновления не совпадает."));
    // One download in total, so the second confirmation did not start another install.
    EXPECT_EQ(server.requests_to("GET", "/dl/client").size(), 1u);
    EXPECT_EQ(quits, 0);

    // The install is over: a check waits for its report to close, then goes through.
    check(true);
    // Long enough for the check to reach the server if it ignored the open report.
    pump_for(200ms);
    EXPECT_EQ(feed_requests(), 1u);
    // Accepting a notice just closes it, and that releases the waiting check.
    confirm_dialog_accept(ctx);
    ASSERT_TRUE(wait_until([&] { return feed_requests() == 2; }));
}

TEST_F(UpdaterFlow, SuccessfulInstallQuits) {
    // Unlike the failing cases, this package has to pass as a program for this machine, so plain
    // text would not do.
    const std::string package = testzip::elf_program("new program");
    // Trailers come after the body, one of them a blank-looking line: no second head.
    Reply chunked = Reply::bytes(package);
    // Without a length the total is unknown, so the expected text has no percentage and the bar
    // stays at 0.
    chunked.no_content_length = true;
    // The body is split after the four-byte ELF magic, and the pause makes the rest arrive
    // separately.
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
        // The first case ends with its install action and progress still in place, because
        // quitting is just counted. A new state and a new registration keep that from blocking the
        // second case.
        ctx.confirm = make_shared_locked(ConfirmState{});
        registered();
        server.set_reply("GET", "/dl/client", c.reply);
        feed(newer_feed("/dl/client", test::sha256_hex(package)));
        const int before = quits;
        check(true);
        // Waits for the title and not for visibility, since the dialog of the previous case is
        // still open.
        ASSERT_TRUE(wait_until([&] { return window.dialog_title() == "Доступно обновление"; }));
        confirm_dialog_accept(ctx);
        // Also ends when the progress disappears, which means the install failed. The assertion
        // below then prints the dialog's message at once instead of after a timeout.
        ASSERT_TRUE(
            wait_until([&] { return quits == before + 1 || !window.dialog_progress_visible(); }));
        ASSERT_EQ(quits, before + 1) << window.dialog_message().toStdString();
        EXPECT_EQ(window.dialog_progress_text(), c.text);
        EXPECT_EQ(window.dialog_progress(), c.bar);
        // Cleared so that the next case cannot take this leftover title for its own offer.
        window.set_dialog_title({});
    }
}

TEST_F(UpdaterFlow, ProgressDisplay) {
    // The text is a rounded percentage: 1 of 8 is 12.5%, shown as 13%, with the bar at 0.125. A
    // total of 0 means unknown and gives no percentage. With 10 of 8 the bar stops at 1 while the
    // text goes on to 125%.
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
        // Hidden before each case, so that each call has to show the progress by itself.
        window.set_dialog_progress_visible(false);
        show_update_progress(window, c.downloaded, c.total);
        EXPECT_TRUE(window.dialog_progress_visible());
        EXPECT_FLOAT_EQ(static_cast<float>(window.dialog_progress()), static_cast<float>(c.bar));
        EXPECT_EQ(window.dialog_progress_text(), c.text);
    }
}

TEST_F(UpdaterFlow, AFailedScriptRunIsReportedUntilClosedAndTheStartUpCheckWaits) {
    test::TempHome home;  // the wiring writes the autostart entry
    test::write_file(dir / "outcome", "error copy\n");
    // The feed still offers the version that failed.
    feed(newer_feed("/dl/client", test::sha256_hex("new program")));
    SettingsStore store = test::portal_store(server, 0x5a);
    AppSettings settings;
    // A portal address is set so that the prompt about a missing server does not take the dialog
    // first.
    settings.base_url = "https://portal.example";
    settings.update_base_url = server.base_url();
    // Saved before the state is initialised, which reads the settings from this store.
    test::save_settings(store, settings);
    ctx.api = init_app_state(store);
    ctx.state = make_shared_locked(AppState{});
    WiringTimers timers = wire_ui(ctx, [this](AppContext& wired) {
        register_update_handlers(wired, options, dir / "outcome");
    });
    count_checks();
    const QString report = QStringLiteral(
        "Обновление не установлено: не удалось заменить файлы программы, прежняя версия "
        "восстановлена");
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    expect_notice(QStringLiteral("Ошибка обновления"), report);
    // The file is consumed when it is read, so the next start will not report the same run again.
    EXPECT_FALSE(std::filesystem::exists(dir / "outcome"));

    // Past the start-up check, and with a check from the tray and a message on top.
    ASSERT_TRUE(wait_until([&] { return checks == 1; }));
    check(true);
    show_message(ctx, QStringLiteral("Ошибка"), QStringLiteral("Сбой"));
    pump_for(300ms);
    expect_notice(QStringLiteral("Ошибка обновления"), report);
    // Neither the start-up check nor the one from the tray has reached the server.
    EXPECT_EQ(feed_requests(), 0u);

    // Closed: the message that waited, then the check's offer.
    window.dialog_confirmed();
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Сбой"));
    // The message is not closed first: the check waited for the report alone, and its offer takes
    // the message's place.
    ASSERT_TRUE(wait_until([&] { return window.dialog_title() == "Доступно обновление"; }));
    // Two checks were waiting, yet one request was sent: they are merged into one.
    EXPECT_EQ(feed_requests(), 1u);
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<InstallUpdateAction>(*pending()));
}

// The rollback of the last run holds a worker, not the window: messages show meanwhile, and a
// check waits until the run is settled, then behind its report.
TEST_F(UpdaterFlow, TheLastRunIsSettledOffTheUiThreadAndChecksWaitForIt) {
    // Shared between the test and the worker. The thread and file fields are plain, so they are
    // written before entered is set and read after it is seen true; the atomic flag orders them.
    struct Settling {
        test::Gate gate;
        std::atomic<bool> entered = false;
        std::thread::id thread;
        std::filesystem::path file;
    };
    auto settling = std::make_shared<Settling>();
    // Opens the gate when the test returns early on a failed assertion; otherwise the worker would
    // stay blocked in it. It holds its own reference, so the gate still exists then.
    struct OpenAtExit {
        std::shared_ptr<Settling> settling;
        ~OpenAtExit() { settling->gate.open(); }
    } open_at_exit{settling};
    const std::thread::id ui_thread = std::this_thread::get_id();
    options.take_outcome = [settling, ui_thread](const std::filesystem::path& file) {
        settling->thread = std::this_thread::get_id();
        settling->file = file;
        settling->entered = true;
        if (settling->thread != ui_thread) {  // there it would hold the test for good
            settling->gate.wait();
        }
        return std::optional<std::string>("Обновление прервано, прежняя версия восстановлена.");
    };
    feed(R"({"version":"1.1.185","url":"u"})");
    install_default_handlers(ctx);
    registered();
    ASSERT_TRUE(wait_until([&] { return settling->entered.load(); }));
    EXPECT_NE(settling->thread, ui_thread);
    EXPECT_EQ(settling->file, dir / "outcome");

    show_message(ctx, QStringLiteral("Ошибка"), QStringLiteral("Сбой"));
    expect_notice(QStringLiteral("Ошибка"), QStringLiteral("Сбой"));
    // The count may already include the held rollback. A check that started would raise it, while
    // unrelated work may finish in between and lower it, hence "at most" and not "equal".
    const std::size_t before = worker_pool().pending();
    check(true);
    EXPECT_LE(worker_pool().pending(), before) << "a check started during the rollback";

    settling->gate.open();
    // The report is parked in the confirmation state because the message occupies the dialog.
    ASSERT_TRUE(wait_until([&] { return snapshot(*ctx.confirm).waiting_report.has_value(); }));
    // What showed is read first, then the report, then the check runs.
    expect_notice(QStringLiteral("Ошибка"), QStringLiteral("Сбой"));
    window.dialog_confirmed();
    expect_notice(QStringLiteral("Ошибка обновления"),
                  QStringLiteral("Обновление прервано, прежняя версия восстановлена."));
    // Closing the message was not enough to start the check; it also waits for the report that
    // came after it.
    EXPECT_EQ(feed_requests(), 0u);
    window.dialog_confirmed();
    // Closing the report hid the dialog, so the visible one is the answer of the check that had
    // been waiting.
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    expect_notice(QStringLiteral("Обновления"), QStringLiteral("Обновлений нет."));
    EXPECT_EQ(feed_requests(), 1u);
}

// An interrupted run and a missing portal address at one start: the prompt, then the report,
// however the prompt is answered.
TEST_F(UpdaterFlow, TheServerPromptAndTheReportOfAnInterruptedRunAreBothShown) {
    test::TempHome home;  // the wiring writes the autostart entry
    // The page is the one expected afterwards: putting the prompt off stays on page 0, opening the
    // settings moves to page 6. Closing the report must not change either.
    const struct {
        const char* what;
        bool open_settings;
        int page;
    } cases[] = {
        {"later", false, 0},
        {"open the settings", true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, since the outcome file is removed once it is read.
        test::TempFolder updates;
        test::write_file(updates / "outcome", "started\n");  // cut short before a change
        SettingsStore store = test::portal_store(server, 0x5a);
        AppSettings settings;
        // The portal address is left unset to bring up the prompt, and automatic checks are off so
        // that no check adds a dialog of its own.
        settings.update_base_url = server.base_url();
        settings.auto_check_updates = false;
        test::save_settings(store, settings);
        // A window and context of their own make each case a fresh start; the fixture's are not
        // used here, just its options.
        MainWindow start;
        AppContext wired;
        wired.window = &start;
        wired.api = init_app_state(store);
        wired.state = make_shared_locked(AppState{});
        wired.confirm = make_shared_locked(ConfirmState{});
        WiringTimers timers = wire_ui(wired, [&](AppContext& registering) {
            register_update_handlers(registering, options, updates / "outcome");
        });
        EXPECT_EQ(start.dialog_title(), QStringLiteral("Сервер не назначен"));
        ASSERT_TRUE(
            wait_until([&] { return snapshot(*wired.confirm).waiting_report.has_value(); }));
        // The file is already gone though nobody has seen the report yet: from here on it exists
        // just in the confirmation state.
        EXPECT_FALSE(std::filesystem::exists(updates / "outcome"));
        EXPECT_EQ(start.dialog_title(), QStringLiteral("Сервер не назначен"));
        EXPECT_TRUE(std::holds_alternative<OpenSettingsAction>(*snapshot(*wired.confirm).pending));

        if (c.open_settings) {
            start.dialog_confirmed();
        } else {
            start.dialog_cancelled();
        }
        // No events are pumped in between: answering the prompt brings up the report within the
        // same call.
        EXPECT_TRUE(start.dialog_visible());
        EXPECT_EQ(start.dialog_title(), QStringLiteral("Ошибка обновления"));
        EXPECT_EQ(start.dialog_message(),
                  QStringLiteral("Обновление прервано, прежняя версия восстановлена."));
        EXPECT_EQ(start.dialog_cancel_text(), QString());
        EXPECT_EQ(start.current_page(), c.page);
        start.dialog_confirmed();
        EXPECT_FALSE(start.dialog_visible());
        EXPECT_FALSE(snapshot(*wired.confirm).pending);
        EXPECT_EQ(start.current_page(), c.page);
        // The store belongs to this case and TearDown does not know it, so its writes are settled
        // before it goes out of scope.
        ASSERT_TRUE(test::settle(*store.writer, test::run_posted));
    }
}

TEST_F(UpdaterFlow, AMessageDuringTheInstallWaitsBehindItsProgressAndItsReport) {
    // Signed in to the same server as portal: a refused refresh ends the session with a
    // message while the package is on its way.
    AppSettings settings;
    settings.base_url = server.base_url();
    AuthSession session;
    session.access_token = "access";
    session.refresh_token = "refresh";
    // Replaces the context made in SetUp, including its confirmation state, so the handlers have
    // to be registered after this line.
    ctx = test::workflow_context(
        window, api_client_new(make_shared_locked(settings), make_shared_locked(session),
                               test::portal_store(server, 0x5a)));
    install_default_handlers(ctx);
    register_workflow_handlers(ctx);
    registered();
    window.set_signed_in(true);
    // The ticket list is refused, which leads to a refresh, and that is refused as well: the
    // session ends.
    server.set_reply("GET", "/api/tickets", Reply::json(401, ""));
    server.set_reply("POST", "/api/auth/refresh", Reply::json(401, ""));
    hold_download("new program");
    feed(newer_feed("/dl/client", test::sha256_hex("something else")));
    check(true);
    ASSERT_TRUE(wait_until([&] { return window.dialog_visible(); }));
    // Accepts the offer; the download then hangs on the gate, which keeps the install running
    // during the next steps.
    window.dialog_confirmed();

    run_hook(ctx.hooks->start_ticket_list_load);
    ASSERT_TRUE(wait_until([&] { return !window.signed_in(); }));
    // The sign-out has happened, but its message has not taken over the dialog or replaced the
    // pending install.
    EXPECT_TRUE(window.dialog_progress_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Доступно обновление"));
    EXPECT_TRUE(std::holds_alternative<InstallUpdateAction>(*pending()));

    download_gate.open();
    ASSERT_TRUE(wait_until([&] { return !window.dialog_progress_visible(); }));
    // Time for the waiting message to push the report aside, which it must not do.
    pump_for(200ms);
    expect_notice(QStringLiteral("Ошибка обновления"),
                  QStringLiteral("Контрольная сумма обновления не совпадает."));

    // A notice has no cancel button, yet cancelling closes it just as OK does and lets the next
    // message through.
    window.dialog_cancelled();
    expect_notice(QStringLiteral("Ошибка"), QStringLiteral("Нужно войти заново."));
    window.dialog_confirmed();
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_FALSE(pending());
    // Leaves no worker running when the fixture's members are destroyed.
    ASSERT_TRUE(worker_pool().wait_idle(30s));
}

TEST_F(UpdaterFlow, AutomaticCheckSendsOneFeedRequestAfterTheStart) {
    test::TempHome home;  // the wiring writes the autostart entry
    feed(R"({"version":"1.1.185","url":"u"})");
    SettingsStore store = test::portal_store(server, 0x5a);
    AppSettings settings;
    settings.base_url = "https://portal.example";
    settings.update_base_url = server.base_url();
    settings.auto_check_updates = true;
    test::save_settings(store, settings);
    ctx.api = init_app_state(store);
    ctx.state = make_shared_locked(AppState{});
    WiringTimers timers = wire_ui(ctx, [this](AppContext& wired) {
        register_update_handlers(wired, options, dir / "outcome");
    });
    count_checks();
    // Not during the start, nor by what it posts: by the start's timer.
    QCoreApplication::processEvents();
    // One round of events has handled what the start posted, and the check is not part of it.
    EXPECT_EQ(checks, 0);
    ASSERT_TRUE(wait_until([&] { return feed_requests() == 1; }));
    EXPECT_EQ(checks, 1);
    // Watches for a second request, which a repeating timer or a duplicate check would cause.
    pump_for(1500ms);
    EXPECT_EQ(feed_requests(), 1u);
    EXPECT_FALSE(window.dialog_visible());
}

}  // namespace
}  // namespace vozor::update
