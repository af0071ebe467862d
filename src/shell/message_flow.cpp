#include "shell/message_flow.h"

#include <optional>
#include <variant>

#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor {
namespace {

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

void confirm_dialog_accept(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr || window->dialog_progress_visible()) {
        return;
    }
    const std::optional<PendingAction> action = copy_pending(*ctx.confirm);
    bool close = true;
    if (action) {
        if (std::holds_alternative<ResetSettingsAction>(*action)) {
            run_hook(ctx.hooks->reset_all_settings, ctx);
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
