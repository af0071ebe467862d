// The wiring through MainWindow with no QML loaded: first values for a given
// store, the dialog's state machine, the navigation and settings handlers and
// the badge blink.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <variant>

#include "api/api_client.h"
#include "app/handlers.h"
#include "app/init.h"
#include "app/wiring.h"
#include "core/settings.h"
#include "core/shell_integration.h"
#include "core/state.h"
#include "platform/data_protection.h"
#include "platform/desktop_entry.h"
#include "platform/registry.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/message_flow.h"
#include "support/direct_writes.h"
#include "support/run_posted.h"
#include "support/settle.h"
#include "support/wait_until.h"
#include "update/updater.h"
#include "workflows/settings_page.h"

namespace vozor {

// Found by gtest through the type's namespace; internal, so no other test sees it.
static void PrintTo(const AppSettings& s, std::ostream* os) {
    *os << '"' << s.base_url << "\" \"" << s.update_base_url << "\" check " << s.auto_check_updates
        << " sound " << s.sound_enabled << " minimised " << s.start_minimized << " autostart "
        << s.autostart_enabled << " hide " << s.hide_closed_tickets;
}

namespace {

// What the settings page and the ticket list's box show.
struct ShownSettings {
    QString server;
    QString update_server;
    bool check_updates = false;
    bool autostart = false;
    bool hide_closed = false;

    // The braces fill the struct by position, so this list must keep the order of the fields
    // above. The two strings stand side by side, as do the three flags, and a swapped pair would
    // still compile.
    static ShownSettings of(const MainWindow& window) {
        return {window.server_address(), window.update_server_address(),
                window.check_updates_at_start(), window.autostart_enabled(),
                window.hide_closed_tickets()};
    }
    // Compares all fields, so a setting added to the struct and to of() is covered by the reset
    // test without further change.
    bool operator==(const ShownSettings&) const = default;
    // Found by gtest through the argument's type, so a failed comparison prints readable values.
    // QString has to become a std::string to go into the stream.
    friend void PrintTo(const ShownSettings& s, std::ostream* os) {
        *os << '"' << s.server.toStdString() << "\" \"" << s.update_server.toStdString()
            << "\" check " << s.check_updates << " autostart " << s.autostart << " hide "
            << s.hide_closed;
    }
};

// With nullopt for the name the user still has the login "ivan", which the window is then expected
// to show as the label.
AuthSession signed_in_session(std::optional<std::string> display_name) {
    AuthSession session;
    session.access_token = "access";
    session.refresh_token = "refresh";
    UserDto user;
    user.id = 7;
    user.username = "ivan";
    user.display_name = std::move(display_name);
    session.user = user;
    return session;
}

// Each test starts with a store, a window and an empty context; nothing is connected until wire()
// runs. The order of the members matters: they are destroyed from the last to the first, so the
// timers go before the context and window they work on, and the store goes before its folder.
class Wiring : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    SettingsStore store;
    MainWindow window;
    AppContext ctx;
    // Holds what wire_ui returns. Assigning {} drops the timers, which TearDown does first and a
    // test may do earlier to keep ticks out of its counts.
    WiringTimers timers;
    // Calls per workflow hook, by the name given in wire(). Reading loads["x"] adds a zero entry,
    // so a test that compares the whole map or asks for empty() has to do so before such a read or
    // after clear().
    std::map<std::string, int> loads;
    // Offers handed to the install hook, in the order they came. Nothing is downloaded.
    std::vector<UpdateOffer> installs;

    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        // A fixed key: what a test stores can be read back through the same protector, also by a
        // second window over this store.
        platform::ProtectionKey key{};
        key.fill(0x5a);
        store = SettingsStore{
            std::make_shared<platform::Registry>(scratch.filePath("store").toStdString()),
            std::make_shared<platform::KeyProtector>(key)};
    }

    // Before the scratch folder goes.
    void TearDown() override {
        // The timers go first so that no tick starts new work while the store's writer is being
        // run dry. Work already posted by the writer still finds the context and the window, which
        // live until the fixture itself is destroyed.
        timers = {};
        ASSERT_TRUE(test::settle(*store.writer, test::run_posted));
    }

    void use_store(const SettingsStore& other) { store = other; }

    // The next start over the same store: a window of its own, wired without
    // the workflows. Settles its store as it goes, before the store's folder.
    struct NextStart {
        // The body runs before the members are destroyed, so work posted by the writer still finds
        // this window and context. EXPECT is used because gtest's ASSERT macros return from the
        // function, which a destructor does not allow.
        ~NextStart() {
            timers = {};
            EXPECT_TRUE(test::settle(*ctx.api->store.writer, test::run_posted));
        }

        MainWindow window;
        AppContext ctx;
        WiringTimers timers;
    };
    // Uses the fixture's own store, so the new window starts from whatever the test has stored up
    // to now.
    std::unique_ptr<NextStart> start_again() { return start_over(store); }
    // Static, as it needs nothing from the fixture but the store it is given. The result is on the
    // heap because ctx.window points at the window inside the same object, and that address must
    // not move when the object is handed to the caller.
    static std::unique_ptr<NextStart> start_over(const SettingsStore& over) {
        auto next = std::make_unique<NextStart>();
        next->ctx.window = &next->window;
        // The state is read from the store here, and the window, state and confirm parts are
        // filled in as well before wire_ui gets the context.
        next->ctx.api = init_app_state(over);
        next->ctx.state = make_shared_locked(AppState{});
        next->ctx.confirm = make_shared_locked(ConfirmState{});
        next->timers = wire_ui(next->ctx, {});
        return next;
    }

    // Wires the window over what the store holds; the workflow hooks count.
    void wire(const AppSettings& settings, const AuthSession& session = {}) {
        // Both writes come before init_app_state, which takes the settings and the session from
        // the store. Without a session argument an empty one is stored, which means signed out.
        test::save_settings(store, settings);
        test::save_session(store, session);
        ctx.window = &window;
        ctx.api = init_app_state(store);
        ctx.state = make_shared_locked(AppState{});
        ctx.confirm = make_shared_locked(ConfirmState{});
        // The counting hooks are set inside wire_ui's callback because start-up itself raises
        // loads: set after the call, they would miss them. The hooks for the update check and the
        // presence ping are left alone, so a test can set its own before or after wire().
        timers = wire_ui(ctx, [this](AppContext& wired) {
            AppHooks& hooks = *wired.hooks;
            // Makes one counter per name. The inner lambda keeps just the pointer, which is fine
            // for string literals as they live for the whole program. The first call creates the
            // map entry, so a hook that never ran has none.
            auto count = [this](const char* name) { return [this, name] { ++loads[name]; }; };
            hooks.start_ticket_list_load = count("tickets");
            hooks.start_unread_count_load = count("unread");
            hooks.start_notification_list_load = count("notifications");
            hooks.start_portal_info_load = count("portal");
            hooks.start_profile_load = count("profile");
            hooks.start_files_load = count("files");
            hooks.start_categories_load = count("categories");
            hooks.start_watchers_load = count("watchers");
            // Records the offer and reports nothing back, so an accepted update stays in its
            // running state until the test ends it.
            hooks.start_update_install = [this](const UpdateOffer& offer) {
                installs.push_back(offer);
            };
        });
    }

    // Settings with a portal address and defaults for the rest, enough for a start without the
    // server prompt.
    AppSettings with_server(std::string address = "https://portal.example") {
        AppSettings settings;
        settings.base_url = std::move(address);
        return settings;
    }

    // Returns a copy taken under the lock. Tests assert that it holds a value before they
    // dereference a second call, since *pending() on an empty optional is undefined.
    std::optional<PendingAction> pending() { return snapshot(*ctx.confirm).pending; }
};

// ---- First values ----

TEST_F(Wiring, FreshInstallShowsTheSignInPageWithTheServerPrompt) {
    // Default settings carry no server address, and that is what raises the prompt checked below.
    wire(AppSettings{});
    // These are exact literals, so a change of the version, its date or the About facts fails here
    // until this list is changed too.
    EXPECT_EQ(window.window_title(), QStringLiteral("Vozor Help Desk v1.1.185"));
    EXPECT_EQ(window.app_version(), QStringLiteral("1.1.185"));
    EXPECT_EQ(window.version_date(), QStringLiteral("17.02.2026 22:04"));
    // The About page's facts come through the window like every other value.
    EXPECT_EQ(window.developer_name(), QStringLiteral("Vozor Software"));
    EXPECT_EQ(window.product_slogan(), QStringLiteral("Заявки без лишних шагов"));
    EXPECT_EQ(window.founding_date(), QStringLiteral("03.08.2025"));
    EXPECT_EQ(window.first_version_date(), QStringLiteral("24.09.2025 04:21"));
    EXPECT_EQ(window.developer_site_host(), QStringLiteral("dev.vozor.example"));
    EXPECT_EQ(window.product_site_host(), QStringLiteral("vozor.example"));
    // Pages are checked by number, which pins the values of the enum as well: 0 sign-in, 1
    // tickets, 3 profile, 4 files, 5 notifications, 6 settings, 7 ticket, 8 about.
    EXPECT_EQ(window.current_page(), 0);
    EXPECT_FALSE(window.signed_in());
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Сервер не назначен"));
    EXPECT_EQ(
        window.dialog_message(),
        QStringLiteral("В приложении не указан адрес сервера.\nОткрыть страницу настроек сейчас?"));
    EXPECT_EQ(window.dialog_confirm_text(), QStringLiteral("Открыть"));
    EXPECT_EQ(window.dialog_cancel_text(), QStringLiteral("Позже"));
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<OpenSettingsAction>(*pending()));
    // With neither session nor server no counted load starts, not even the portal information.
    EXPECT_TRUE(loads.empty());
    // The hours run from "00" to "23", so the last item sits at index 23. The minutes go in steps
    // of five, which makes twelve entries.
    EXPECT_EQ(window.hour_options_model().items().size(), 24);
    EXPECT_EQ(window.hour_options_model().items().back(), QStringLiteral("23"));
    EXPECT_EQ(
        window.minute_options_model().items(),
        QStringList({"00", "05", "10", "15", "20", "25", "30", "35", "40", "45", "50", "55"}));

    // Confirming opens the settings page and closes the dialog.
    window.dialog_confirmed();
    // Which effect a confirmation has depends on the pending action: here it is
    // OpenSettingsAction, so the page changes, and the action is cleared with the dialog.
    EXPECT_EQ(window.current_page(), 6);
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_FALSE(pending());
}

TEST_F(Wiring, StoredSessionAndServerOpenTheTicketListAndStartTheLoads) {
    wire(with_server(), signed_in_session("Иван Петров"));
    EXPECT_TRUE(window.signed_in());
    EXPECT_EQ(window.signed_in_user_label(), QStringLiteral("Иван Петров"));
    EXPECT_EQ(window.current_page(), 1);
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_EQ(window.server_address(), QStringLiteral("https://portal.example"));
    // The whole map is compared, so a load that runs twice or one that should not run at all also
    // fails. Notifications are absent: they are loaded when their page is opened.
    const std::map<std::string, int> expected = {{"categories", 1}, {"files", 1},   {"portal", 1},
                                                 {"profile", 1},    {"tickets", 1}, {"unread", 1},
                                                 {"watchers", 1}};
    EXPECT_EQ(loads, expected);
}

TEST_F(Wiring, StoredValuesReachTheWindowAsStored) {
    // The user name has two levels of optional. An empty outer one means that no session is
    // stored; an empty inner one means a session whose user has no display name. A plain
    // std::nullopt in a row gives the first, so the second is written as
    // std::optional<std::string>().
    struct Case {
        const char* what;
        std::string base_url;
        std::string update_base_url;
        std::optional<std::optional<std::string>> user_name;  // nullopt: no session
        bool prompt;
        QString label;
        QString update_shown;
    };
    // Only a pointer is passed, so the text is read up to its terminating zero. The constant
    // therefore has to stay backed by a string literal or something else that ends in one.
    const QString built_in = QString::fromUtf8(kDefaultUpdateBaseUrl.data());
    // Reserved for examples: no one can register it and serve packages from it.
    EXPECT_TRUE(QUrl(built_in).host().endsWith(QStringLiteral(".example")))
        << kDefaultUpdateBaseUrl;
    // The long name shows how the cut counts: "Александра Константиновна" has 25 characters, and
    // the label keeps the first 19 and adds a full stop, 20 in all. A blank address is a case of
    // its own for each server: a blank portal address raises the prompt, a blank update address is
    // silently replaced.
    const std::vector<Case> cases = {
        {"blank server counts as missing",
         "   ",
         "https://u.example",
         std::nullopt,
         true,
         {},
         QStringLiteral("https://u.example")},
        {"blank update server gets the built-in one",
         "https://p.example",
         "  ",
         std::nullopt,
         false,
         {},
         built_in},
        {"the former built-in update server, a public name, gives way to the built-in one",
         "https://p.example",
         "https://updates.vozor-helpdesk.ru/client",
         std::nullopt,
         false,
         {},
         built_in},
        {"session and no server: list with the prompt", "", "https://u.example",
         std::optional<std::string>("Анна"), true, QStringLiteral("Анна"),
         QStringLiteral("https://u.example")},
        {"session without display name shows the login", "https://p.example", "https://u.example",
         std::optional<std::string>(), false, QStringLiteral("ivan"),
         QStringLiteral("https://u.example")},
        {"long name is cut to 20", "https://p.example", "https://u.example",
         std::optional<std::string>("Александра Константиновна"), false,
         QStringLiteral("Александра Констант."), QStringLiteral("https://u.example")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own window, folder and store, so nothing shown or stored by an earlier
        // row can make a later one pass. The folder is declared before the store and thus outlives
        // it.
        MainWindow fresh;
        QTemporaryDir dir;
        platform::ProtectionKey key{};
        const SettingsStore case_store{
            std::make_shared<platform::Registry>(dir.filePath("s").toStdString()),
            std::make_shared<platform::KeyProtector>(key)};
        AppSettings settings;
        settings.base_url = c.base_url;
        settings.update_base_url = c.update_base_url;
        test::save_settings(case_store, settings);
        // Without a user nothing is written for the session at all, unlike wire(), which stores an
        // empty one. Both count as signed out.
        if (c.user_name) {
            test::save_session(case_store, signed_in_session(*c.user_name));
        }
        AppContext case_ctx;
        case_ctx.window = &fresh;
        case_ctx.api = init_app_state(case_store);
        case_ctx.state = make_shared_locked(AppState{});
        case_ctx.confirm = make_shared_locked(ConfirmState{});
        // An empty setup function leaves the hooks as they are. The timers are the last local
        // declared, so they go before the context and the window of this row.
        WiringTimers case_timers = wire_ui(case_ctx, {});
        // The store reads a blank text as no address.
        EXPECT_EQ(fresh.server_address(), QString::fromStdString(c.base_url).trimmed().isEmpty()
                                              ? QString()
                                              : QString::fromStdString(c.base_url));
        // The prompt depends on the address alone and the page on the session alone, so the row
        // with a session but no server shows the ticket list with the dialog over it.
        EXPECT_EQ(fresh.dialog_visible(), c.prompt);
        EXPECT_EQ(fresh.signed_in(), c.user_name.has_value());
        EXPECT_EQ(fresh.current_page(), c.user_name ? 1 : 0);
        EXPECT_EQ(fresh.signed_in_user_label(), c.label);
        EXPECT_EQ(fresh.update_server_address(), c.update_shown);
        // The built-in update server is written back by the store's writer.
        ASSERT_TRUE(test::settle(*case_store.writer, test::run_posted));
        // Read from the store and not from memory. Rows with an address of their own check the
        // reverse: that start-up leaves a usable stored address unchanged.
        EXPECT_EQ(QString::fromStdString(load_settings(case_store).update_base_url),
                  c.update_shown);
    }
}

TEST_F(Wiring, EveryCallbackButRestoreKeyFocusHasAHandler) {
    wire(with_server());
    MainWindow::Handlers& h = window.handlers;
    QStringList missing;
// VOZOR_CALLBACKS takes one macro for each of its four kinds of callback. The same check is passed
// for all four, and the dots swallow whatever further arguments a kind has. A callback added to
// that list without a handler turns up by name in the failure text.
#define VOZOR_CHECK(name, ...)            \
    if (!h.name.installed()) {            \
        missing << QStringLiteral(#name); \
    }
    VOZOR_CALLBACKS(VOZOR_CHECK, VOZOR_CHECK, VOZOR_CHECK, VOZOR_CHECK)
#undef VOZOR_CHECK
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u',').toStdString();
}

// ---- Dialog ----

TEST_F(Wiring, ResetLeavesWhatAFreshStartBuildsAndEndsTheSession) {
    // Every value off its default. The reset's logout goes to a loopback port that refuses
    // it at once.
    AppSettings settings = with_server("https://127.0.0.1:9");
    // A field the reset forgot would keep its value from here and differ from the fresh state
    // further down. A new setting belongs in this list too, with a value other than its default.
    settings.update_base_url = "https://u.example";
    settings.autostart_enabled = true;
    settings.auto_check_updates = false;
    settings.sound_enabled = false;
    settings.start_minimized = true;
    settings.hide_closed_tickets = false;
    wire(settings, signed_in_session("Иван"));
    window.set_current_page(MainWindow::SettingsPage);
    // The entry is created by hand first; otherwise its absence after the reset would prove
    // nothing.
    ASSERT_TRUE(set_autostart(true, "/opt/vozor/vozor-helpdesk"));
    ASSERT_TRUE(std::filesystem::exists(platform::autostart_entry_path()));

    // What a first start builds over an empty store, with autostart off as the reset leaves it.
    QTemporaryDir empty;
    // Declared outside the block because the first start lives only inside it: its state is copied
    // out, and the start then settles its writer while the folder is still there.
    AppSettings fresh;
    ShownSettings fresh_shown;
    {
        platform::ProtectionKey key{};
        const auto first = start_over(
            SettingsStore{std::make_shared<platform::Registry>(empty.filePath("s").toStdString()),
                          std::make_shared<platform::KeyProtector>(key)});
        fresh = snapshot(*first->ctx.api->settings);
        // Set by hand in both copies, since the reset chooses autostart off whatever a first start
        // would have. All other values are taken as the start built them.
        fresh.autostart_enabled = false;
        fresh_shown = ShownSettings::of(first->window);
        fresh_shown.autostart = false;
    }

    // This just puts the question up and stores the action. Nothing is cleared before the
    // confirmation.
    window.request_settings_reset();
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Сброс настроек"));
    // The folder the settings really are in.
    EXPECT_EQ(window.dialog_message(),
              QStringLiteral("Очистить настройки приложения в реестре?\nПуть: ") +
                  scratch.filePath("store"));
    EXPECT_EQ(window.dialog_confirm_text(), QStringLiteral("Да"));
    EXPECT_EQ(window.dialog_cancel_text(), QStringLiteral("Нет"));
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<ResetSettingsAction>(*pending()));

    window.dialog_confirmed();
    // Memory and window at once; the store once its writer reports.
    EXPECT_FALSE(has_session(*ctx.api->session));
    EXPECT_EQ(snapshot(*ctx.api->settings), fresh);
    EXPECT_EQ(ShownSettings::of(window), fresh_shown);
    EXPECT_FALSE(window.signed_in());
    EXPECT_EQ(window.current_page(), 6);
    // Waits for the text, which marks the point where the writer has finished. The store and the
    // autostart entry can be checked only from here on.
    ASSERT_TRUE(test::wait_until(
        [&] { return window.dialog_message() == QStringLiteral("Настройки очищены"); }));
    // Everything but the autostart choice the page now shows.
    EXPECT_EQ(store.registry->open_key(platform::kRootKey),
              (platform::KeyValues{{"AutoStartEnabled", platform::DwordValue{0}}}));
    // The session key has to be gone altogether, not merely left without tokens.
    EXPECT_FALSE(store.registry->open_key(platform::kSessionKey).has_value());
    EXPECT_FALSE(std::filesystem::exists(platform::autostart_entry_path()));
    // The result stays on screen as a plain message.
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Информация"));
    EXPECT_EQ(window.dialog_confirm_text(), QStringLiteral("OK"));
    EXPECT_EQ(window.dialog_cancel_text(), QString());
    // A message is a pending action too, so the same confirm handler closes it.
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<NoticeAction>(*pending()));

    // A later save cannot bring the old tokens back.
    test::save_session(store, snapshot(*ctx.api->session));
    // The session in memory was emptied by the reset, so writing it out stores no token.
    EXPECT_FALSE(load_session(store).access_token.has_value());

    // The second confirmation meets NoticeAction and not the reset, so it closes the dialog and
    // does nothing more.
    window.dialog_confirmed();
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_FALSE(pending());

    // The store agrees: the next start builds the same, and writes no autostart entry.
    const auto next = start_again();
    // Built from the store alone, so a value cleared in memory but left behind in the store would
    // show up here.
    EXPECT_EQ(snapshot(*next->ctx.api->settings), fresh);
    EXPECT_EQ(ShownSettings::of(next->window), fresh_shown);
    EXPECT_FALSE(std::filesystem::exists(platform::autostart_entry_path()));
}

TEST_F(Wiring, AMessageReplacesAnOpenQuestion) {
    wire(with_server());
    window.request_settings_reset();
    // The message takes the place of the pending reset as well as of the text. Were just the text
    // replaced, the confirmation below would wipe the settings.
    show_message(ctx, QStringLiteral("Ошибка"), QStringLiteral("Сбой"));
    // An empty cancel text marks a message with a single button, as opposed to a question.
    EXPECT_EQ(window.dialog_cancel_text(), QString());
    window.dialog_confirmed();
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_EQ(load_settings(store).base_url, "https://portal.example");  // no reset ran
}

TEST_F(Wiring, CancelDropsTheQuestion) {
    wire(AppSettings{});
    // The question dropped here is the server prompt that wire() raised for the missing address.
    window.dialog_cancelled();
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_FALSE(pending());
    EXPECT_EQ(window.current_page(), 0);
}

TEST_F(Wiring, AcceptedUpdateOfferShowsProgressAndIgnoresFurtherConfirms) {
    wire(with_server());
    UpdateOffer offer{"1.2.0", "https://u.example/p.zip", "Новое", "abc", 10};
    {
        // Puts the offer in directly, in place of a check that found one. The lock ends with the
        // block, before the confirm handler needs the same state.
        std::lock_guard lock(ctx.confirm->mutex);
        ctx.confirm->value.pending = InstallUpdateAction{offer};
    }
    window.set_dialog_visible(true);
    window.dialog_confirmed();
    // Other confirmed actions close their dialog or replace it. An install keeps both the dialog
    // and the pending action while it runs, which lets the handler recognise a second click.
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_TRUE(window.dialog_progress_visible());
    EXPECT_EQ(window.dialog_progress(), 0);
    EXPECT_EQ(window.dialog_progress_text(), QStringLiteral("Загрузка: 0%"));
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0], offer);
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<InstallUpdateAction>(*pending()));

    // The same action is still pending, yet it must not start a second download into the first.
    window.dialog_confirmed();  // while the download runs
    EXPECT_EQ(installs.size(), 1u);
    EXPECT_TRUE(window.dialog_visible());
}

TEST_F(Wiring, MessagesDuringAnInstallWaitAndTheLastShowsWithItsButtonAfterTheReport) {
    wire(with_server());
    {
        std::lock_guard lock(ctx.confirm->mutex);
        ctx.confirm->value.pending = InstallUpdateAction{UpdateOffer{"1.2.0", "u", "", "abc", 1}};
    }
    // The title is set by hand so that the check below can tell whether a message has overwritten
    // the dialog of the running install.
    window.set_dialog_title(QStringLiteral("Доступно обновление"));
    window.set_dialog_visible(true);
    window.dialog_confirmed();
    // Both messages arrive during the install and neither may show yet. There is room for one: the
    // second, with its own button text, pushes out the first.
    show_message(ctx, QStringLiteral("Ошибка"), QStringLiteral("Сбой"));
    show_message(ctx, QStringLiteral("Информация"), QStringLiteral("Скриншот добавлен"),
                 QStringLiteral("Понятно"));
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Доступно обновление"));
    EXPECT_TRUE(window.dialog_progress_visible());
    ASSERT_TRUE(pending());
    EXPECT_TRUE(std::holds_alternative<InstallUpdateAction>(*pending()));

    // Reports the end of the install, which takes the dialog first. The message that waited
    // appears once this report is closed.
    update::show_update_failure(window, *ctx.confirm, QStringLiteral("Сбой установки"));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Сбой установки"));
    // Cancelling closes the report just as confirming would, and the waiting message comes up in
    // the same dialog.
    window.dialog_cancelled();
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Информация"));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Скриншот добавлен"));
    EXPECT_EQ(window.dialog_confirm_text(), QStringLiteral("Понятно"));
    // Nothing else is waiting: the earlier "Сбой" was replaced and is not shown later.
    window.dialog_confirmed();
    EXPECT_FALSE(window.dialog_visible());
}

TEST_F(Wiring, CompletedRegistrationEmptiesTheFormAtItsOwnConfirmationOnly) {
    wire(with_server());
    // Leaves things as they are after a successful registration: a filled form in registration
    // mode, the done mark set and the message on screen. The mark ties the emptying of the form to
    // this one message.
    const auto fill = [&] {
        window.set_registration_login(QStringLiteral("new"));
        window.set_registration_password(QStringLiteral("secret"));
        window.set_auth_mode(MainWindow::RegistrationMode);
        ctx.registration_done->value.done = true;
        show_message(ctx, QStringLiteral("Информация"), QStringLiteral("Регистрация успешна."));
    };
    fill();
    window.dialog_confirmed();
    EXPECT_EQ(window.registration_login(), QString());
    EXPECT_EQ(window.registration_password(), QString());
    EXPECT_EQ(window.auth_mode(), 0);
    // The mark is used up by the confirmation, so it cannot empty a form filled in later.
    EXPECT_FALSE(snapshot(*ctx.registration_done).done);

    // Cancelled, the mark goes with the dialog: a later confirmation keeps the form.
    fill();
    // Cancelling clears the mark but leaves the form as typed, which the checks at the end rely
    // on.
    window.dialog_cancelled();
    EXPECT_FALSE(snapshot(*ctx.registration_done).done);
    show_message(ctx, QStringLiteral("Ошибка"), QStringLiteral("Сбой"));
    window.dialog_confirmed();
    // The message confirmed here is an unrelated error. With the mark gone, the login and the
    // registration mode (1) survive it.
    EXPECT_EQ(window.registration_login(), QStringLiteral("new"));
    EXPECT_EQ(window.auth_mode(), 1);
}

// ---- Navigation ----

TEST_F(Wiring, GuardedPagesNeedAUser) {
    struct Case {
        const char* what;
        void (MainWindow::*raise)();
        int page;
        std::map<std::string, int> loads;
    };
    // Profile and files expect no loads on opening; the sign-in start loads both already. Tickets
    // and notifications are loaded again each time their page is raised here.
    const std::vector<Case> cases = {
        {"tickets", &MainWindow::show_tickets_page, 1, {{"tickets", 1}, {"unread", 1}}},
        {"profile", &MainWindow::show_profile_page, 3, {}},
        {"files", &MainWindow::show_files_page, 4, {}},
        {"notifications", &MainWindow::show_notifications_page, 5, {{"notifications", 1}}},
    };
    wire(with_server());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Signed out, no session: the login form, even from registration.
        {
            std::lock_guard lock(ctx.api->session->mutex);
            ctx.api->session->value = {};
        }
        // The window's flag and the session in memory are separate, so both are reset for each
        // row. The settings page and registration mode are chosen to differ from the expected 0
        // and 0, so that a handler that does nothing fails.
        window.set_signed_in(false);
        window.set_current_page(MainWindow::SettingsPage);
        window.set_auth_mode(MainWindow::RegistrationMode);
        loads.clear();
        (window.*c.raise)();
        EXPECT_EQ(window.current_page(), 0);
        EXPECT_EQ(window.auth_mode(), 0);
        EXPECT_TRUE(loads.empty());

        // A session stored since counts: the page opens with its loads.
        {
            std::lock_guard lock(ctx.api->session->mutex);
            // Only the session changes and the window's flag is still false. The handler must look
            // at the session itself, then bring the flag and the label up to date before it opens
            // the page.
            ctx.api->session->value = signed_in_session("Ольга");
        }
        (window.*c.raise)();
        EXPECT_TRUE(window.signed_in());
        EXPECT_EQ(window.signed_in_user_label(), QStringLiteral("Ольга"));
        EXPECT_EQ(window.current_page(), c.page);
        // The map was still empty after the refused attempt, so these counts belong to the second
        // call alone.
        EXPECT_EQ(loads, c.loads);
    }
}

TEST_F(Wiring, SettingsAndAboutOpenSignedOutToo) {
    wire(with_server());
    window.set_current_page(MainWindow::SignInPage);
    window.show_settings_page();
    EXPECT_EQ(window.current_page(), 6);

    window.set_current_page(MainWindow::TicketPage);
    window.show_about();
    EXPECT_EQ(window.current_page(), 8);
    // The page About was opened from is remembered even when signed out. Where closing leads is
    // decided at closing time, by the flag.
    EXPECT_EQ(window.about_return_page(), 7);
    window.close_about();  // signed out: back to sign-in
    EXPECT_EQ(window.current_page(), 0);

    // The flag is enough here: no session is stored, and closing still goes back to the ticket
    // page.
    window.set_signed_in(true);
    window.set_current_page(MainWindow::TicketPage);
    window.show_about();
    window.close_about();
    EXPECT_EQ(window.current_page(), 7);

    // "О программе" chosen again while About shows: "Закрыть" still leaves it.
    window.set_current_page(MainWindow::NotificationsPage);
    window.show_about();
    // A second call must not take About itself (8) as the page to return to, or closing would lead
    // back to the same page.
    window.show_about();
    EXPECT_EQ(window.about_return_page(), 5);
    window.close_about();
    EXPECT_EQ(window.current_page(), 5);
}

TEST_F(Wiring, BadgeBlinksOnlyWhileACountShows) {
    wire(with_server());
    // The ticks are called directly and no event loop runs in this test, so the values follow
    // exactly: on, off, on, and then off for good once the count is blank.
    window.set_unread_count_text(QStringLiteral("3"));
    badge_blink_tick(window);
    EXPECT_TRUE(window.unread_badge_alert());
    badge_blink_tick(window);
    EXPECT_FALSE(window.unread_badge_alert());
    // Turns the alert on again, so that the tick after the count goes blank has something to
    // switch off.
    badge_blink_tick(window);
    window.set_unread_count_text(QStringLiteral("  "));
    badge_blink_tick(window);
    EXPECT_FALSE(window.unread_badge_alert());
    badge_blink_tick(window);
    EXPECT_FALSE(window.unread_badge_alert());
}

TEST_F(Wiring, TicksActOnlyWhenSignedInAndOnTheirPage) {
    wire(with_server());
    int pings = 0;
    // Set after wire(), which does not touch this hook; the handler looks the hook up when it
    // ticks.
    ctx.hooks->start_presence_ping = [&] { ++pings; };
    presence_ping_tick(ctx);
    ticket_list_tick(ctx);
    EXPECT_EQ(pings, 0);
    EXPECT_EQ(loads["tickets"], 0);
    // Signed in but on the notifications page: the presence ping goes out from any page, while the
    // list refresh needs the ticket list in front.
    window.set_signed_in(true);
    window.set_current_page(MainWindow::NotificationsPage);
    presence_ping_tick(ctx);
    ticket_list_tick(ctx);
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(loads["tickets"], 0);
    window.set_current_page(MainWindow::TicketsPage);
    ticket_list_tick(ctx);
    EXPECT_EQ(loads["tickets"], 1);
}

TEST_F(Wiring, UpdateCheckRunsOnceAfterStartWhenEnabled) {
    std::vector<bool> checks;
    // Has to be set before wire(), because the check is scheduled during the wiring. wire() leaves
    // this hook as it finds it.
    ctx.hooks->check_for_updates = [&](bool interactive) { checks.push_back(interactive); };
    wire(with_server());
    EXPECT_TRUE(checks.empty());  // not before the event loop runs
    ASSERT_TRUE(test::wait_until([&] { return !checks.empty(); }));
    // One entry, and false: the check at start is not an interactive one, unlike the one asked for
    // by hand.
    EXPECT_EQ(checks, std::vector<bool>{false});
}

TEST_F(Wiring, OnDemandCheckWithoutUpdaterTellsABlankAddress) {
    wire(with_server());
    window.set_update_server_address(QStringLiteral("  "));
    // Left over from an earlier download, as it were. The message must not appear with that
    // progress bar.
    window.set_dialog_progress_visible(true);
    check_updates_on_demand(ctx);
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_FALSE(window.dialog_progress_visible());
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Обновления"));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Адрес сервера обновлений не указан."));

    std::vector<bool> checks;
    // The address is still blank. Once the hook is set, the request goes to it as an interactive
    // check instead of ending in the message above.
    ctx.hooks->check_for_updates = [&](bool interactive) { checks.push_back(interactive); };
    check_updates_on_demand(ctx);
    EXPECT_EQ(checks, std::vector<bool>{true});
}

// ---- Settings save ----

TEST_F(Wiring, SavedSettingsAreReportedAndTheWindowReturns) {
    wire(with_server(), signed_in_session("Иван"));
    window.set_current_page(MainWindow::SettingsPage);
    window.set_update_server_address(QStringLiteral("https://u2.example"));
    window.set_autostart_enabled(false);
    window.set_check_updates_at_start(false);
    // Drops the counts of the start, so what is counted from here comes from the save.
    loads.clear();
    window.apply_settings();
    // The save reports through the dialog after the store's writer has run, so the store is read
    // only after this wait.
    ASSERT_TRUE(test::wait_until([&] { return window.dialog_visible(); }));
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Информация"));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Настройки сохранены"));
    const AppSettings stored = load_settings(store);
    EXPECT_EQ(stored.update_base_url, "https://u2.example");
    EXPECT_FALSE(stored.autostart_enabled);
    EXPECT_FALSE(stored.auto_check_updates);
    // Same portal: the session stays.
    EXPECT_TRUE(load_session(store).access_token.has_value());
    EXPECT_TRUE(window.signed_in());
    EXPECT_EQ(loads["portal"], 1);
    // The way back to the list comes some time after the message and needs a wait of its own. The
    // two loads below belong to that return.
    ASSERT_TRUE(test::wait_until([&] { return window.current_page() == 1; }));
    EXPECT_EQ(loads["tickets"], 1);
    EXPECT_EQ(loads["unread"], 1);
}

TEST_F(Wiring, ANewPortalAddressDropsTheSessionFirst) {
    // The ended session's logout goes to a loopback port that refuses it at once.
    wire(with_server("https://127.0.0.1:9"), signed_in_session("Иван"));
    window.set_current_page(MainWindow::SettingsPage);
    window.set_server_address(QStringLiteral("https://other.example"));
    window.apply_settings();
    ASSERT_TRUE(test::wait_until([&] { return window.dialog_visible(); }));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Настройки сохранены"));
    EXPECT_FALSE(has_session(*ctx.api->session));
    // The success message is already on screen, so by now the store must hold neither token next
    // to the new address.
    const AuthSession stored = load_session(store);
    EXPECT_FALSE(stored.access_token.has_value());
    EXPECT_FALSE(stored.refresh_token.has_value());
    EXPECT_FALSE(window.signed_in());
    EXPECT_EQ(load_settings(store).base_url, "https://other.example");
    // With the session gone, the return after a save leads to the sign-in page instead of the
    // ticket list.
    ASSERT_TRUE(test::wait_until([&] { return window.current_page() == 0; }));
    EXPECT_EQ(window.auth_mode(), 0);
}

TEST_F(Wiring, ASecondStartsNewAddressIsTakenOverWithoutTheOldSession) {
    wire(with_server(), signed_in_session("Иван"));
    ASSERT_TRUE(window.signed_in());
    // What "-server" in a second start leaves in the store.
    AppSettings changed = load_settings(store);
    // Only the store is changed. The window, the settings and the session in memory still hold the
    // old portal, as they would in a program that has been running all along.
    changed.base_url = "https://other.example";
    ASSERT_TRUE(test::save_settings(store, changed));
    ASSERT_TRUE(store_signed_out_session(store));

    // Compares the stored address with the one in use and takes over the new one. The result
    // arrives through posted work, hence the wait.
    workflows::adopt_stored_portal_address(ctx);
    ASSERT_TRUE(test::wait_until([&] { return !window.signed_in(); }));
    EXPECT_FALSE(has_session(*ctx.api->session));
    EXPECT_EQ(snapshot(*ctx.api->settings).base_url, "https://other.example");
    EXPECT_EQ(window.server_address(), QStringLiteral("https://other.example"));
    EXPECT_FALSE(window.signed_in());
    EXPECT_EQ(window.current_page(), 0);
    // A later save of the session in memory cannot pair old tokens with the new address.
    {
        std::lock_guard lock(ctx.api->session->mutex);
        // Writes out the session in memory as a late save would, under the same lock that guards
        // it.
        test::save_session(store, ctx.api->session->value);
    }
    EXPECT_FALSE(load_session(store).access_token.has_value());
}

TEST_F(Wiring, ASecondStartWithTheSameAddressKeepsTheSession) {
    wire(with_server(), signed_in_session("Иван"));
    workflows::adopt_stored_portal_address(ctx);
    // Nothing is supposed to change, so there is no condition to wait for. Running the writer dry
    // gives a wrong sign-out the chance to happen before the checks.
    ASSERT_TRUE(test::settle(*store.writer, test::run_posted));
    EXPECT_TRUE(has_session(*ctx.api->session));
    EXPECT_TRUE(window.signed_in());
}

// One row of what is typed and what should be stored. An empty string for the server is a valid
// result and differs from none, which means refused; stored_update_server is not looked at in that
// case.
struct TypedAddresses {
    const char* name;
    QString server;
    QString update_server;
    std::optional<std::string> stored_server;  // none: refused
    std::string stored_update_server;
    QString message;

    // Shows the row's name in gtest's output instead of a dump of the object's bytes.
    friend void PrintTo(const TypedAddresses& c, std::ostream* os) { *os << c.name; }
};

// Joins the fixture with the parameter, so each row runs with a store and a window of its own.
class SavedAddresses : public Wiring, public ::testing::WithParamInterface<TypedAddresses> {};

TEST_P(SavedAddresses, AreTrimmedGivenHttpsOrRefused) {
    const TypedAddresses& c = GetParam();
    // No row types this portal address, so finding it in the store afterwards proves that a
    // refused save wrote nothing.
    AppSettings before = with_server("https://old.example");
    before.update_base_url = "https://u.example";
    wire(before);
    window.set_current_page(MainWindow::SettingsPage);
    window.set_server_address(c.server);
    window.set_update_server_address(c.update_server);
    loads.clear();
    window.apply_settings();
    ASSERT_TRUE(test::wait_until([&] { return window.dialog_visible(); }));
    EXPECT_EQ(window.dialog_message(), c.message);
    const AppSettings stored = load_settings(store);
    if (c.stored_server) {
        EXPECT_EQ(window.dialog_title(), QStringLiteral("Информация"));
        EXPECT_EQ(stored.base_url, *c.stored_server);
        EXPECT_EQ(stored.update_base_url, c.stored_update_server);
        EXPECT_EQ(window.server_address(), QString::fromStdString(*c.stored_server));
        // The portal information is loaded again after a save, but an empty address leaves nothing
        // to ask.
        EXPECT_EQ(loads["portal"], c.stored_server->empty() ? 0 : 1);
        ASSERT_TRUE(test::wait_until([&] { return window.current_page() == 0; }));
    } else {
        EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
        // The save is all or nothing: a valid portal address next to a refused update address is
        // not stored either.
        EXPECT_EQ(stored.base_url, "https://old.example");
        EXPECT_EQ(stored.update_base_url, "https://u.example");
        EXPECT_EQ(snapshot(*ctx.api->settings).base_url, "https://old.example");
        // The refused text stays exactly as typed, spaces included, so it can be corrected. A
        // stored address is shown in its normalised form instead.
        EXPECT_EQ(window.server_address(), c.server);
        EXPECT_EQ(loads["portal"], 0);
        // A refused address is not a save: the page stays for the correction.
        EXPECT_FALSE(test::wait_until([&] { return window.current_page() != 6; },
                                      std::chrono::milliseconds(1200)));
    }
}

// Defined ahead of the suite below, whose rows use it. Within one source file globals are
// initialised in order, so it is ready for them.
const QString kSaved = QStringLiteral("Настройки сохранены");

INSTANTIATE_TEST_SUITE_P(
    Wiring, SavedAddresses,
    ::testing::Values(
        TypedAddresses{"no_scheme", "x.example", "updates.example:8443", "https://x.example",
                       "https://updates.example:8443", kSaved},
        TypedAddresses{"spaces_and_upper_case_scheme", "  HTTPS://p.example/ ",
                       "\thttps://u2.example", "https://p.example/", "https://u2.example", kSaved},
        TypedAddresses{"empty_server", "   ", "https://u.example", "", "https://u.example", kSaved},
        // The scheme is read at the start only.
        TypedAddresses{"scheme_in_the_query", "portal.example/login?next=https://x",
                       "https://u.example", "https://portal.example/login?next=https://x",
                       "https://u.example", kSaved},
        TypedAddresses{"scheme_with_one_slash", "https:/portal.example", "https://u.example",
                       std::nullopt, "",
                       QStringLiteral("Адрес сервера должен начинаться с https://.")},
        TypedAddresses{"plain_http_server", " http://x ", "https://u.example", "https://x",
                       "https://u.example", kSaved},
        TypedAddresses{"other_scheme_update_server", "https://p.example", "ftp://u.example",
                       std::nullopt, "",
                       QStringLiteral("Адрес сервера обновлений должен начинаться с https://.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Wiring, QuickSavesStoreTheLastClicksValuesAndEachReturns) {
    wire(with_server(), signed_in_session("Иван"));
    timers = {};  // every load counted is a save's return, none a tick's
    window.set_current_page(MainWindow::SettingsPage);
    loads.clear();
    // The last address below is written out as u24, so a change here has to be made there too.
    constexpr int kClicks = 24;
    // No events are processed between the clicks, so a later save is asked for before the earlier
    // ones have reported back to the window.
    for (int n = 1; n <= kClicks; ++n) {
        window.set_update_server_address(QStringLiteral("https://u%1.example").arg(n));
        window.apply_settings();
    }
    // Each save leads back to the list once and loads the tickets once, so the count ends at 24.
    // Saves merged into one would never reach it.
    ASSERT_TRUE(test::wait_until([&] { return loads["tickets"] == kClicks; }));
    EXPECT_EQ(load_settings(store).update_base_url, "https://u24.example");
    EXPECT_EQ(snapshot(*ctx.api->settings).update_base_url, "https://u24.example");
    EXPECT_EQ(loads["portal"], kClicks);
    EXPECT_EQ(loads["unread"], kClicks);
    EXPECT_EQ(window.dialog_message(), kSaved);
}

TEST_F(Wiring, BackStoresNothingAndTheEditStaysUntilARestart) {
    wire(with_server(), signed_in_session("Иван"));
    window.show_settings_page();
    // Typed into the field but not applied, so it exists in the window alone.
    window.set_server_address(QStringLiteral("https://typed.example"));
    window.set_autostart_enabled(false);
    loads.clear();
    // Goes back at once, without a save and so without a message. The list is loaded just as it is
    // after a save.
    window.leave_settings();
    EXPECT_EQ(window.current_page(), 1);
    EXPECT_EQ(loads["tickets"], 1);
    EXPECT_EQ(loads["unread"], 1);
    EXPECT_EQ(load_settings(store).base_url, "https://portal.example");

    window.show_settings_page();
    EXPECT_EQ(window.current_page(), 6);
    // Opening the page again does not refill the fields from the store, so the unsaved edit is
    // still there.
    EXPECT_EQ(window.server_address(), QStringLiteral("https://typed.example"));
    EXPECT_FALSE(window.autostart_enabled());

    // The temporary start lives until the end of this statement and settles its store as it goes.
    EXPECT_EQ(start_again()->window.server_address(), QStringLiteral("https://portal.example"));
}

TEST_F(Wiring, UnwritableStoreIsReportedAsAFailure) {
    wire(with_server());
    // A store nobody can write, not even root.
    ctx.api->store.registry = std::make_shared<platform::Registry>("/proc/vozor-none/store");
    loads.clear();
    // A blank address passes the address check, so the error that follows comes from the write and
    // not from a refused address.
    window.set_server_address(QStringLiteral("   "));
    window.apply_settings();
    ASSERT_TRUE(test::wait_until([&] { return window.dialog_visible(); }));
    EXPECT_EQ(window.dialog_title(), QStringLiteral("Ошибка"));
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Не удалось сохранить настройки"));
    EXPECT_EQ(loads["portal"], 0);
    // Unlike a refused address, a failed write still leads back from the settings page; signed
    // out, that means the sign-in page.
    ASSERT_TRUE(test::wait_until([&] { return window.current_page() == 0; }));
}

// The autostart entry changes only once the store has the choice: a save or a reset that the
// store refuses leaves it as it was, and says so.
TEST_F(Wiring, TheAutostartEntryFollowsOnlyAStoredChoice) {
    wire(with_server("https://127.0.0.1:9"));
    // The path of the running program, used to put the entry in place before each row.
    const auto executable = current_executable();
    ASSERT_TRUE(executable);
    // Kept so that the rows can switch between the real store and the refusing one.
    const std::shared_ptr<platform::Registry> writable = ctx.api->store.registry;
    // A store folder that is a file: no one can store there, not even root.
    const QString file = scratch.filePath("a-file");
    // The temporary QFile creates the file and closes it at the end of the statement. An empty
    // file is enough to stand where the store would need a folder.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const auto refusing = std::make_shared<platform::Registry>(file.toStdString());
    const QString saved = QStringLiteral("Настройки сохранены");
    const QString not_saved = QStringLiteral("Не удалось сохранить настройки");
    // The order of the rows counts: the saves choose off, on, off, on, so each differs from the
    // choice the row before left in memory.
    struct Case {
        const char* name;
        bool stored;
        bool reset;   // else a save
        bool chosen;  // a reset chooses off
        QString message;
    };
    // Each save changes the choice in memory, so each one writes.
    const Case cases[] = {
        {"save off, stored", true, false, false, saved},
        {"save on, stored", true, false, true, saved},
        {"save off, refused", false, false, false, not_saved},
        {"save on, refused", false, false, true, not_saved},
        {"reset, refused", false, true, false, QStringLiteral("Не удалось очистить настройки")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the entry in the state opposite to the choice, so both outcomes can be told apart.
        // For "save off, stored" it exists first and must vanish; for "save off, refused" it
        // exists first and must stay.
        ASSERT_TRUE(set_autostart(!c.chosen, *executable));
        ctx.api->store.registry = c.stored ? writable : refusing;
        // Closes the message of the row before. Left open, it would end the wait below before this
        // row has reported anything.
        window.dialog_cancelled();
        if (c.reset) {
            window.request_settings_reset();
            window.dialog_confirmed();
        } else {
            window.set_autostart_enabled(c.chosen);
            window.apply_settings();
        }
        ASSERT_TRUE(test::wait_until([&] { return window.dialog_visible(); }));
        EXPECT_EQ(window.dialog_title(),
                  c.stored ? QStringLiteral("Информация") : QStringLiteral("Ошибка"));
        EXPECT_EQ(window.dialog_message(), c.message);
        // A stored choice decides whether the entry exists; after a refusal the entry is still
        // what the row put there.
        EXPECT_EQ(std::filesystem::exists(platform::autostart_entry_path()),
                  c.stored ? c.chosen : !c.chosen);
    }
}

TEST_F(Wiring, HandlersOfADestroyedWindowDoNothing) {
    auto doomed = std::make_unique<MainWindow>();
    AppSettings settings = with_server();
    // The set-up is done by hand because wire() connects the fixture's own window, and this test
    // needs one it can destroy.
    test::save_settings(store, settings);
    ctx.window = doomed.get();
    ctx.api = init_app_state(store);
    ctx.state = make_shared_locked(AppState{});
    ctx.confirm = make_shared_locked(ConfirmState{});
    timers = wire_ui(ctx, {});
    // The handlers are moved out so that they outlive the window and can still be raised after it
    // is gone.
    MainWindow::Handlers handlers = std::move(doomed->handlers);
    doomed.reset();
    handlers.show_settings_page.raise();
    handlers.request_settings_reset.raise();
    handlers.dialog_confirmed.raise();
    handlers.apply_settings.raise();
    // With a live window the reset request would have left its question pending here.
    EXPECT_FALSE(snapshot(*ctx.confirm).pending);
    // Gives work that a handler might have posted a chance to run, before the store is checked for
    // a change.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(load_settings(store).base_url, "https://portal.example");
}

}  // namespace
}  // namespace vozor
