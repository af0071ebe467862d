/*
 * Connects the window to the program's logic: first property values from settings and session, a
 * handler for every callback slot, the first requests, then the repeating timers. wire_ui drives
 * it all; install_default_handlers fills the slots, the passed registration installs over them,
 * and the work itself is reached through ctx.hooks, so registration must precede the first
 * run_hook. Deferred and periodic bodies hold a copy of the context or of the window handle and
 * look the window up at each run, doing nothing when it is gone. Settings and the pending
 * confirmation are shared and are changed under their own mutexes.
 */
#include "app/wiring.h"

#include <QStringList>

#include "api/api_client.h"
#include "app/build_info.h"
#include "app/handlers.h"
#include "core/format.h"
#include "core/settings.h"
#include "core/shell_integration.h"
#include "core/state.h"
#include "core/text.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/message_flow.h"

#include "update/updater.h"
#include "workflows/register.h"
#include "workflows/settings_page.h"

namespace vozor {
namespace {

using namespace std::chrono_literals;

// The one-shot timer can only fire once the event loop runs, so the check never happens inside
// wire_ui itself.
constexpr auto kUpdateCheckDelay = 1200ms;

// The built-in update server of earlier builds, stored at their first start: a public name
// that nobody here owns. Read as a blank address.
constexpr std::string_view kFormerDefaultUpdateBaseUrl = "https://updates.vozor-helpdesk.ru/client";

// The range is half-open: `to` itself is left out. An entry at index i stands for from + i * step,
// so code that reads a selected index must use the same step. `step` must be positive, or the loop
// would not end.
QStringList two_digit_numbers(int from, int to, int step) {
    QStringList items;
    for (int n = from; n < to; n += step) {
        items << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    }
    return items;
}

// The timer has no Qt parent, so the returned pointer is its sole owner. The first run of `body`
// comes one full period after start, not at once.
std::unique_ptr<QTimer> repeating(std::chrono::milliseconds period, std::function<void()> body) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(period);
    timer->callOnTimeout(std::move(body));
    timer->start();
    return timer;
}

void show_server_prompt(const AppContext& ctx, MainWindow& window) {
    {
        // The pending action is stored before the dialog becomes visible, so that a confirmation
        // finds what it has to carry out. The block ends the lock before the window calls, none of
        // which runs with the mutex held.
        std::lock_guard lock(ctx.confirm->mutex);
        ctx.confirm->value.pending = OpenSettingsAction{};
    }
    window.set_dialog_title(QStringLiteral("Сервер не назначен"));
    window.set_dialog_message(
        QStringLiteral("В приложении не указан адрес сервера.\nОткрыть страницу настроек сейчас?"));
    window.set_dialog_confirm_text(QStringLiteral("Открыть"));
    window.set_dialog_cancel_text(QStringLiteral("Позже"));
    window.set_dialog_visible(true);
    window.restore_key_focus();
}

}  // namespace

// The order inside matters: the do-nothing pass covers every slot, so it has to come before the
// real handlers or it would replace them. Each lambda keeps its own copy of ctx, which must
// therefore be filled in before this is called.
void install_default_handlers(const AppContext& ctx) {
    MainWindow::Handlers& h = ctx.window->handlers;
    // Every slot first does nothing; the core's handlers follow, and the
    // workflows replace the rest.
#define VOZOR_NOTHING0(name) h.name.install([] {});
#define VOZOR_NOTHING1(name, A) h.name.install([](A) {});
#define VOZOR_NOTHING2(name, A, B) h.name.install([](A, B) {});
#define VOZOR_NOTHING3(name, A, B, C) h.name.install([](A, B, C) {});
    // The list picks the macro that fits each callback's number of arguments, so a callback added
    // to the list gets its empty handler here without another edit.
    VOZOR_CALLBACKS(VOZOR_NOTHING0, VOZOR_NOTHING1, VOZOR_NOTHING2, VOZOR_NOTHING3)
#undef VOZOR_NOTHING0
#undef VOZOR_NOTHING1
#undef VOZOR_NOTHING2
#undef VOZOR_NOTHING3
    h.refresh_notifications.install([ctx] { run_hook(ctx.hooks->start_notification_list_load); });
    // The hook is read from ctx.hooks when the callback fires, not now, so a hook that the
    // workflows set later in wire_ui is the one that runs.
    h.refresh_files.install([ctx] { run_hook(ctx.hooks->start_files_load); });
    h.leave_settings.install([ctx] { workflows::on_leave_settings(ctx); });

    // The core's own.
    h.show_tickets_page.install([ctx] { on_show_tickets_page(ctx); });
    h.show_profile_page.install([ctx] { on_show_profile_page(ctx); });
    h.show_files_page.install([ctx] { on_show_files_page(ctx); });
    h.show_notifications_page.install([ctx] { on_show_notifications_page(ctx); });
    h.show_settings_page.install([ctx] { on_show_settings_page(ctx); });
    h.show_about.install([ctx] { on_show_about(ctx); });
    h.close_about.install([ctx] { on_close_about(ctx); });
    h.open_developer_site.install([] { on_open_developer_site(); });
    h.open_product_site.install([] { on_open_product_site(); });
    h.apply_settings.install([ctx] { workflows::on_apply_settings(ctx); });
    h.request_settings_reset.install([ctx] { workflows::confirm_reset_settings(ctx); });
    ctx.hooks->reset_all_settings = workflows::reset_all_settings;
    h.dialog_confirmed.install([ctx] { confirm_dialog_accept(ctx); });
    h.dialog_cancelled.install([ctx] { confirm_dialog_cancel(ctx); });
}

// Nothing is installed by this call; the returned function does it when wire_ui runs it after the
// defaults. The update handlers come second, so they would win where both set the same hook.
WorkflowRegistration program_workflows() {
    return [](AppContext& ctx) {
        register_workflow_handlers(ctx);
        register_update_handlers(ctx);
    };
}

WiringTimers wire_ui(AppContext& ctx, const WorkflowRegistration& register_workflows) {
    MainWindow& window = *ctx.window;
    ApiClient& api = *ctx.api;

    // Settings snapshot; a blank update server (or the former built-in one) gets
    // the built-in one, stored only where the store has none or the former one,
    // in one step under the store's lock, never over a second start's address.
    AppSettings settings = snapshot(*api.settings);
    if (text::is_blank(settings.update_base_url) ||
        settings.update_base_url == kFormerDefaultUpdateBaseUrl) {
        // The local copy is changed along with the shared value, because the window is filled from
        // the copy below.
        settings.update_base_url = std::string(kDefaultUpdateBaseUrl);
        // The mutex stays held while the step is queued, so store steps are queued in the order of
        // the changes in memory. Settings first, then the writer's queue, is the permitted lock
        // order.
        std::lock_guard lock(api.settings->mutex);
        api.settings->value.update_base_url = settings.update_base_url;
        queue_store_step(api.store, [](const SettingsStore& files) {
            change_settings(files, [](AppSettings& stored) {
                if (stored.update_base_url == kFormerDefaultUpdateBaseUrl) {
                    stored.update_base_url = std::string(kDefaultUpdateBaseUrl);
                }
            });
        });
    }

    window.set_window_title(QString::fromUtf8(kWindowTitle));
    workflows::show_settings(window, settings);
    window.set_app_version(QString::fromLatin1(kAppVersion));
    window.set_version_date(QString::fromLatin1(kVersionDate));
    window.set_developer_name(QString::fromUtf8(kDeveloperName));
    window.set_product_slogan(QString::fromUtf8(kProductSlogan));
    window.set_founding_date(QString::fromLatin1(kFoundingDate));
    window.set_first_version_date(QString::fromLatin1(kFirstVersionDate));
    window.set_developer_site_host(QString::fromLatin1(kDeveloperSiteHost));
    window.set_product_site_host(QString::fromLatin1(kProductSiteHost));
    window.set_unread_badge_alert(false);
    window.set_calendar_selected_date({});
    window.set_hour_options(two_digit_numbers(0, 24, 1));
    // Twelve entries, "00" to "55": index 3 is minute 15.
    window.set_minute_options(two_digit_numbers(0, 60, 5));
    window.set_due_hour_index(0);
    window.set_due_minute_index(0);

    // Both pointers must exist before the handlers are installed: handlers and timers copy ctx,
    // and a pointer set later would be missing from their copies.
    ctx.calendar = make_shared_locked(calendar_for_today());
    ctx.registration_done = make_shared_locked(RegistrationDone{});

    // Handlers before the first loads: the loads are the workflows' hooks.
    ctx.hooks->open_url = open_url;
    install_default_handlers(ctx);
    if (register_workflows) {
        register_workflows(ctx);
    }

    const bool has_server = !text::is_blank(settings.base_url);
    if (has_server) {
        run_hook(ctx.hooks->start_portal_info_load);
    }
    // Repeated at every start with the stored choice and the present path; skipped when the path
    // is unknown.
    if (const auto executable = current_executable()) {
        set_autostart(settings.autostart_enabled, *executable);
    }
    // A session kept from an earlier run opens the ticket page directly. The signed-in flag and
    // the page are set before the loads are asked for; the timer bodies test the same two
    // properties.
    if (has_session(*api.session)) {
        window.set_signed_in(true);
        window.set_signed_in_user_label(
            QString::fromStdString(short_user_label(session_user_name(*api.session))));
        window.set_current_page(MainWindow::TicketsPage);
        run_hook(ctx.hooks->start_ticket_list_load);
        run_hook(ctx.hooks->start_unread_count_load);
        run_hook(ctx.hooks->start_profile_load);
        run_hook(ctx.hooks->start_files_load);
        run_hook(ctx.hooks->start_categories_load);
        run_hook(ctx.hooks->start_watchers_load);
    }
    if (!has_server) {
        show_server_prompt(ctx, window);
    }
    if (settings.auto_check_updates) {
        // The window is the timer's context object, so Qt drops the call if the window is
        // destroyed first. The argument false marks a check nobody asked for, where the tray's
        // passes true.
        QTimer::singleShot(kUpdateCheckDelay, &window, [ctx] {
            if (window_on_ui_thread(ctx.window) != nullptr) {
                run_hook(ctx.hooks->check_for_updates, false);
            }
        });
    }

    // Started last, when handlers and hooks are in place. The caller must keep the result:
    // discarding it would stop all four at once.
    WiringTimers timers;
    timers.presence_ping_timer = repeating(60s, [ctx] { presence_ping_tick(ctx); });
    timers.notification_poll_timer = repeating(30s, [ctx] { notification_poll_tick(ctx); });
    // badge_blink_tick takes a reference, so the handle is resolved at each tick and the call is
    // made only with a live window.
    timers.badge_blink_timer = repeating(500ms, [handle = ctx.window] {
        if (MainWindow* target = window_on_ui_thread(handle)) {
            badge_blink_tick(*target);
        }
    });
    timers.ticket_list_timer = repeating(5s, [ctx] { ticket_list_tick(ctx); });
    return timers;
}

// While nobody is signed in the tick is skipped and the timer keeps running, so signing in or out
// needs no timer handling.
void presence_ping_tick(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window != nullptr && window->signed_in()) {
        run_hook(ctx.hooks->start_presence_ping);
    }
}

void notification_poll_tick(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window != nullptr && window->signed_in()) {
        run_hook(ctx.hooks->start_notification_poll);
    }
}

// With a count shown the alert flips at each tick, a full on-off cycle per second at 500 ms. Once
// the count is blank the alert is switched off one time and then left alone, so a badge cleared in
// its lit phase does not stay lit.
void badge_blink_tick(MainWindow& window) {
    if (!window.unread_count_text().trimmed().isEmpty()) {
        window.set_unread_badge_alert(!window.unread_badge_alert());
    } else if (window.unread_badge_alert()) {
        window.set_unread_badge_alert(false);
    }
}

// Limited to the visible ticket page, so the five-second period causes no list requests while
// another page is open.
void ticket_list_tick(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window != nullptr && window->signed_in() &&
        window->current_page() == MainWindow::TicketsPage) {
        run_hook(ctx.hooks->start_ticket_list_load);
    }
}

void check_updates_on_demand(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    // An installed hook takes over entirely, including what the user is told; the address test
    // below serves only a program without an updater hook.
    if (ctx.hooks->check_for_updates) {
        ctx.hooks->check_for_updates(true);
        return;
    }
    if (window->update_server_address().trimmed().isEmpty()) {
        // The same dialog can show progress, so a bar left from earlier use is cleared before the
        // message appears.
        window->set_dialog_progress_visible(false);
        window->set_dialog_progress(0);
        show_message(*window, *ctx.confirm, QStringLiteral("Обновления"),
                     QStringLiteral("Адрес сервера обновлений не указан."));
    }
}

}  // namespace vozor
