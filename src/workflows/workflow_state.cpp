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

}  // namespace vozor::workflows
