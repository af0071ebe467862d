/*
 * Puts one-button messages on the window's single dialog, or parks them in ConfirmState while the
 * dialog must not be replaced. The choice is made under the confirm mutex, which also guards the
 * pending action, and the dialog is filled in only after that lock is released. The overload that
 * takes an AppContext finds the window and forwards to the first one.
 */
#include "shell/show_message.h"

#include <mutex>

#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor {
namespace {

void show_one_button(MainWindow& window, const QString& title, const QString& text,
                     const QString& button) {
    window.set_dialog_title(title);
    window.set_dialog_message(text);
    window.set_dialog_confirm_text(button);
    window.set_dialog_cancel_text({});
    window.set_dialog_visible(true);
    window.restore_key_focus();
}

}  // namespace

void show_message(MainWindow& window, Locked<ConfirmState>& confirm, const QString& title,
                  const QString& text, const QString& button) {
    {
        std::lock_guard lock(confirm.mutex);
        if (confirm.value.held) {
            // Shown when the dialog is free; a later message replaces it, as on screen.
            confirm.value.waiting_message =
                WaitingMessage{title.toStdString(), text.toStdString(), button.toStdString()};
            return;
        }
        confirm.value.pending = NoticeAction{};
    }
    show_one_button(window, title, text, button);
}

void show_report(MainWindow& window, Locked<ConfirmState>& confirm, const QString& title,
                 const QString& text) {
    {
        std::lock_guard lock(confirm.mutex);
        // Stricter than show_message: a visible dialog that is not held, such as an open question,
        // also makes the report wait.
        if (window.dialog_visible() || confirm.value.held) {
            confirm.value.waiting_report =
                WaitingMessage{title.toStdString(), text.toStdString(), "OK"};
            return;
        }
        confirm.value.pending = NoticeAction{};
        // Set under the same lock as the check, so a message that comes before the user closes the
        // report waits instead of replacing it.
        confirm.value.held = true;
    }
    show_one_button(window, title, text, QStringLiteral("OK"));
}

void show_message(const AppContext& ctx, const QString& title, const QString& text,
                  const QString& button) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        show_message(*window, *ctx.confirm, title, text, button);
    }
}

}  // namespace vozor
