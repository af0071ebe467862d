/*
 * Moves the settings between the page's fields, the running API context and the store, and ends
 * the sign-in where a change calls for it. Saving and resetting start on the UI thread and hand
 * apply_settings_change a change to make and a callback for the store's answer. That callback runs
 * on the store's writer, sets the autostart entry there and posts the message for the user back to
 * the window. An ended session is signed out in the window and revoked at the portal separately,
 * without waiting for the store's answer.
 */
#include "workflows/settings_page.h"

#include <QTimer>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/endpoints.h"
#include "core/server_address.h"
#include "core/settings.h"
#include "core/shell_integration.h"
#include "core/state.h"
#include "shell/mainwindow.h"
#include "shell/show_message.h"
#include "shell/user_session.h"
#include "workflows/signin.h"

namespace vozor::workflows {
namespace {

constexpr int kReturnAfterSaveMs = 800;

// `signed_in` is passed in because the two callers read it at different times: on_leave_settings
// at the click, finish_save_settings before its delay.
void leave_settings_page(const AppContext& ctx, MainWindow& window, bool signed_in) {
    if (signed_in) {
        window.set_current_page(MainWindow::TicketsPage);
        run_hook(ctx.hooks->start_ticket_list_load);
        run_hook(ctx.hooks->start_unread_count_load);
    } else {
        window.show_login_form();
    }
}

// On the store's writer, once the store has the choice or refused it: the entry follows only
// a stored choice, so the next start, which sets the entry from the store, agrees with it.
void follow_stored_autostart(bool stored, bool enabled) {
    if (!stored) {
        return;
    }
    // Without a known path of the running program there is nothing to register, and the entry
    // stays as it was.
    if (const auto executable = current_executable()) {
        set_autostart(enabled, *executable);
    }
}

void finish_save_settings(const AppContext& ctx, MainWindow& window, bool written) {
    if (written) {
        show_message(window, *ctx.confirm, QStringLiteral("Информация"),
                     QStringLiteral("Настройки сохранены"));
        // With a blank address there is no portal to ask for its information.
        if (!window.server_address().trimmed().isEmpty()) {
            run_hook(ctx.hooks->start_portal_info_load);
        }
    } else {
        show_message(window, *ctx.confirm, QStringLiteral("Ошибка"),
                     QStringLiteral("Не удалось сохранить настройки"));
    }
    // This runs from a post made on the writer, after on_apply_settings has returned to the event
    // loop, so a sign-out made there is already reflected here.
    const bool was_signed_in = window.signed_in();
    // The pause leaves the message readable before the page changes, after a failed save as well.
    // The window is the timer's context object, so Qt drops the call if the window is destroyed
    // first.
    QTimer::singleShot(kReturnAfterSaveMs, &window, [ctx, was_signed_in] {
        if (MainWindow* target = window_on_ui_thread(ctx.window)) {
            leave_settings_page(ctx, *target, was_signed_in);
        }
    });
}

void finish_reset_settings(const AppContext& ctx, MainWindow& window, const StoredReset& stored) {
    if (stored.held()) {
        show_message(window, *ctx.confirm, QStringLiteral("Информация"),
                     QStringLiteral("Настройки очищены"));
    } else {
        show_message(window, *ctx.confirm, QStringLiteral("Ошибка"),
                     QStringLiteral("Не удалось очистить настройки"));
    }
}

// What a start reads from the store the reset leaves: the defaults, autostart off.
AppSettings settings_after_reset() {
    AppSettings settings;
    settings.autostart_enabled = false;
    return settings;
}

}  // namespace

// Fills the fields only; nothing is stored or applied by it.
void show_settings(MainWindow& window, const AppSettings& settings) {
    window.set_server_address(QString::fromStdString(settings.base_url));
    window.set_update_server_address(QString::fromStdString(settings.update_base_url));
    window.set_autostart_enabled(settings.autostart_enabled);
    window.set_check_updates_at_start(settings.auto_check_updates);
    window.set_hide_closed_tickets(settings.hide_closed_tickets);
}

void on_leave_settings(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        leave_settings_page(ctx, *window, window->signed_in());
    }
}

std::optional<QString> stored_server_address(const QString& typed) {
    const std::optional<std::string> address = https_address(typed.toStdString());
    if (!address) {
        return std::nullopt;
    }
    return QString::fromStdString(*address);
}

void on_apply_settings(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    const std::optional<QString> server = stored_server_address(window->server_address());
    const std::optional<QString> update_server =
        stored_server_address(window->update_server_address());
    // Both addresses are checked before anything changes, so one bad address leaves the settings
    // and the fields as they were. When both are bad, the message names the portal's server.
    if (!server || !update_server) {
        show_message(*window, *ctx.confirm, QStringLiteral("Ошибка"),
                     server
                         ? QStringLiteral("Адрес сервера обновлений должен начинаться с https://.")
                         : QStringLiteral("Адрес сервера должен начинаться с https://."));
        return;
    }
    // The fields get the accepted form back, so the page shows exactly what is being saved.
    window->set_server_address(*server);
    window->set_update_server_address(*update_server);
    // Read here because the `written` callback runs on another thread, where the window must not
    // be touched; it carries its own copy of the choice.
    const bool autostart = window->autostart_enabled();
    const bool check_updates = window->check_updates_at_start();
    std::optional<EndedSession> ended = apply_settings_change(
        *ctx.api, SettingsChange{
                      .change =
                          [&](AppSettings& settings) {
                              // Settings not named here, such as hide_closed_tickets, keep their
                              // values. This callback refers to local variables, so it has to run
                              // before apply_settings_change returns; `written` runs later and
                              // captures by value.
                              settings.base_url = server->toStdString();
                              settings.update_base_url = update_server->toStdString();
                              settings.autostart_enabled = autostart;
                              settings.auto_check_updates = check_updates;
                          },
                      // On the writer: the autostart entry follows the stored choice, save by save.
                      .written =
                          [ctx, autostart](bool written) {
                              follow_stored_autostart(written, autostart);
                              post_to_ui(ctx.window, [ctx, written](MainWindow& target) {
                                  finish_save_settings(ctx, target, written);
                              });
                          }});
    if (ended) {
        // The window is signed out only when `held` is set, while the revocation is started for
        // any session that was ended. `held` is read first because the session is then moved away.
        if (ended->held) {
            sign_out_in_window(ctx, *window);
        }
        revoke_at_portal_later(ctx.api, std::move(*ended));
    }
}

void confirm_reset_settings(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    {
        // The lock covers only the storing of the action and is released before the window is
        // touched. The action is in place before the dialog appears, so a quick "Да" finds it.
        std::lock_guard lock(ctx.confirm->mutex);
        ctx.confirm->value.pending = ResetSettingsAction{};
    }
    window->set_dialog_title(QStringLiteral("Сброс настроек"));
    window->set_dialog_message(QStringLiteral("Очистить настройки приложения в реестре?\nПуть: ") +
                               QString::fromStdString(settings_location(ctx.api->store)));
    window->set_dialog_confirm_text(QStringLiteral("Да"));
    window->set_dialog_cancel_text(QStringLiteral("Нет"));
    window->set_dialog_visible(true);
    window->restore_key_focus();
}

void reset_all_settings(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    const AppSettings fresh = settings_after_reset();
    // The two answers go separate ways: `stored` into the writer's callback, `revoked` to the
    // portal's revocation, which is started only if a session was ended.
    SignOutAnswers sign_out = told_unless_kept(ctx);
    std::optional<EndedSession> ended = apply_settings_change(
        *ctx.api,
        SettingsChange{.change = [&](AppSettings& settings) { settings = fresh; },
                       .reset = true,
                       .reset_stored =
                           [ctx, autostart = fresh.autostart_enabled,
                            told = std::move(sign_out.stored)](const StoredReset& stored) {
                               // The autostart value is false here, so the entry is removed, but
                               // only if the store really holds autostart as off. Otherwise the
                               // next start would read it as on and disagree with the entry.
                               follow_stored_autostart(stored.autostart_off, autostart);
                               post_to_ui(ctx.window, [ctx, stored](MainWindow& target) {
                                   finish_reset_settings(ctx, target, stored);
                               });
                               // After the reset's message: a warning replaces it.
                               told(stored.signed_out);
                           }});
    if (ended) {
        revoke_at_portal_later(ctx.api, std::move(*ended), std::move(sign_out.revoked));
    }
    // The defaults are shown and the window signed out at once, whether or not a session was
    // ended. If the store then fails, only the message from finish_reset_settings tells the user.
    show_settings(*window, fresh);
    sign_out_in_window(ctx, *window);
}

// Reads the address inside a store step and applies it to the running context. If that ends no
// session, the window is left alone.
void adopt_stored_portal_address(const AppContext& ctx) {
    queue_store_step(ctx.api->store, [ctx](const SettingsStore& files) {
        const std::string stored = load_settings(files).base_url;
        std::optional<EndedSession> ended = apply_settings_change(
            *ctx.api,
            SettingsChange{.change = [&](AppSettings& settings) { settings.base_url = stored; }});
        if (!ended) {
            return;
        }
        // The step does not run on the UI thread, so the window is reached by a post that takes
        // its own copy of the address.
        post_to_ui(ctx.window, [ctx, stored](MainWindow& window) {
            window.offer_server_address(QString::fromStdString(stored));
            // Asked when the post runs, since the user may have signed out meanwhile; the login
            // form is brought up only for a window still signed in.
            if (window.signed_in()) {
                sign_out_in_window(ctx, window);
                window.show_login_form();
            }
        });
        revoke_at_portal_later(ctx.api, std::move(*ended));
    });
}

}  // namespace vozor::workflows
