#include "shell/message_flow.h"

#include <optional>
#include <variant>

#include "api/api_client.h"
#include "api/endpoints.h"
#include "core/settings.h"
#include "core/shell_integration.h"
#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/user_session.h"

namespace vozor {
namespace {

void set_pending(Locked<ConfirmState>& confirm, std::optional<PendingAction> action) {
    std::lock_guard lock(confirm.mutex);
    confirm.value.pending = std::move(action);
}

std::optional<PendingAction> copy_pending(Locked<ConfirmState>& confirm) {
    std::lock_guard lock(confirm.mutex);
    return confirm.value.pending;
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Hides the dialog and frees it; then what waited for it: a report, else the last message
// and a check for updates.
void close_dialog(const AppContext& ctx, MainWindow& window) {
    std::optional<WaitingMessage> report;
    std::optional<WaitingMessage> message;
    std::optional<bool> check;
    {
        std::lock_guard lock(ctx.confirm->mutex);
        ConfirmState& confirm = ctx.confirm->value;
        confirm.pending.reset();
        confirm.held = false;
        report = std::exchange(confirm.waiting_report, std::nullopt);
        if (!report) {
            message = std::exchange(confirm.waiting_message, std::nullopt);
            check = std::exchange(confirm.waiting_check, std::nullopt);
        }
    }
    window.set_dialog_visible(false);
    if (report) {
        show_report(window, *ctx.confirm, qt(report->title), qt(report->text));
    }
    if (message) {
        show_message(window, *ctx.confirm, qt(message->title), qt(message->text),
                     qt(message->button));
    }
    if (check) {
        run_hook(ctx.hooks->check_for_updates, *check);
    }
}

// Brings memory and window to the defaults of a reset, then lets the store follow: the
// session and the settings are emptied in memory before the store is deleted, so no write
// that comes later brings a token or the old address back. The session is signed out at its
// portal. Autostart stays off as the page shows it: the next start finds that one value and
// writes no autostart entry. The outcome shows once the store has it.
void reset_all_settings(const AppContext& ctx, MainWindow& window) {
    std::optional<EndedSession> ended = apply_settings_change(
        *ctx.api, SettingsChange{
                      .change =
                          [](AppSettings& settings) {
                              settings.base_url.clear();
                              settings.update_base_url.clear();
                              settings.auto_check_updates = true;
                              settings.autostart_enabled = false;
                          },
                      .reset = true,
                      .written =
                          [ctx](bool removed) {
                              if (const auto executable = current_executable()) {
                                  set_autostart(false, *executable);
                              }
                              post_to_ui(ctx.window, [ctx, removed](MainWindow& target) {
                                  if (removed) {
                                      show_message(target, *ctx.confirm,
                                                   QStringLiteral("Информация"),
                                                   QStringLiteral("Настройки очищены"));
                                  } else {
                                      show_message(target, *ctx.confirm, QStringLiteral("Ошибка"),
                                                   QStringLiteral("Не удалось очистить настройки"));
                                  }
                              });
                          }});
    if (ended) {
        revoke_at_portal_later(ctx.api, std::move(*ended));
    }
    window.set_server_address({});
    window.set_update_server_address({});
    window.set_autostart_enabled(false);
    window.set_check_updates_at_start(true);
    sign_out_in_window(ctx, window);
}

void clear_registration_form(MainWindow& window) {
    window.set_registration_login({});
    window.set_registration_email({});
    window.set_registration_display_name({});
    window.set_registration_phone({});
    window.set_registration_inn({});
    window.set_registration_password({});
    window.set_registration_password_repeat({});
    window.set_registration_message({});
    window.set_registration_message_is_error(false);
    window.set_auth_mode(MainWindow::LoginMode);
}

// Reads and clears the mark of a registration that was just done.
bool take_registration_done(const AppContext& ctx) {
    if (!ctx.registration_done) {
        return false;
    }
    std::lock_guard lock(ctx.registration_done->mutex);
    return std::exchange(ctx.registration_done->value.done, false);
}

}  // namespace

void confirm_reset_settings(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    set_pending(*ctx.confirm, ResetSettingsAction{});
    window->set_dialog_title(QStringLiteral("Сброс настроек"));
    window->set_dialog_message(QStringLiteral("Очистить настройки приложения в реестре?\nПуть: ") +
                               QString::fromStdString(settings_location(ctx.api->store)));
    window->set_dialog_confirm_text(QStringLiteral("Да"));
    window->set_dialog_cancel_text(QStringLiteral("Нет"));
    window->set_dialog_visible(true);
    window->restore_key_focus();
}

void confirm_dialog_accept(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr || window->dialog_progress_visible()) {
        return;
    }
    const std::optional<PendingAction> action = copy_pending(*ctx.confirm);
    bool close = true;
    if (action) {
        if (std::holds_alternative<ResetSettingsAction>(*action)) {
            reset_all_settings(ctx, *window);
        } else if (std::holds_alternative<OpenSettingsAction>(*action)) {
            window->show_settings_page();
        } else if (const auto* install = std::get_if<InstallUpdateAction>(&*action)) {
            {
                // Until the install ends, messages wait behind its progress.
                std::lock_guard lock(ctx.confirm->mutex);
                ctx.confirm->value.held = true;
            }
            window->set_dialog_progress_visible(true);
            window->set_dialog_progress(0);
            window->set_dialog_progress_text(QStringLiteral("Загрузка: 0%"));
            run_hook(ctx.hooks->start_update_install, install->offer);
            close = false;
        }
    }
    if (take_registration_done(ctx)) {
        clear_registration_form(*window);
    }
    if (close) {
        close_dialog(ctx, *window);
    }
}

void confirm_dialog_cancel(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    // While the update progress shows, the install goes on and must stay in view.
    if (window == nullptr || window->dialog_progress_visible()) {
        return;
    }
    // The mark belongs to the dialog that closes: a later one must not empty the form.
    (void)take_registration_done(ctx);
    close_dialog(ctx, *window);
}

}  // namespace vozor
