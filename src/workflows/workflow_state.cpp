#include "workflows/workflow_state.h"

namespace vozor::workflows {

WorkflowState& workflow_state(MainWindow& window) {
    auto* state = window.findChild<WorkflowState*>(QString(), Qt::FindDirectChildrenOnly);
    if (!state) {
        state = new WorkflowState(&window);
    }
    return *state;
}

Epoch current_epoch(MainWindow& window) {
    const Generation& counter = workflow_state(window).generation;
    return Epoch{QPointer<MainWindow>(&window), counter, counter->load()};
}

void begin_new_generation(MainWindow& window) {
    workflow_state(window).generation->fetch_add(1);
}

QString to_qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_std(const QString& text) {
    return text.toStdString();
}

void show_message(MainWindow& window, Locked<ConfirmState>* confirm, const QString& title,
                  const QString& text) {
    if (confirm) {
        std::lock_guard lock(confirm->mutex);
        confirm->value.pending = NoticeAction{};
    }
    window.set_dialog_title(title);
    window.set_dialog_message(text);
    window.set_dialog_confirm_text(QStringLiteral("OK"));
    window.set_dialog_cancel_text(QString());
    window.set_dialog_visible(true);
    window.restore_key_focus();
}

}  // namespace vozor::workflows
