#include "shell/show_message.h"

#include <mutex>

#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor {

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
    window.set_dialog_title(title);
    window.set_dialog_message(text);
    window.set_dialog_confirm_text(button);
    window.set_dialog_cancel_text({});
    window.set_dialog_visible(true);
    window.restore_key_focus();
}

void show_message(const AppContext& ctx, const QString& title, const QString& text,
                  const QString& button) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        show_message(*window, *ctx.confirm, title, text, button);
    }
}

}  // namespace vozor
