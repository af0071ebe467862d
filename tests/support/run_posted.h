#pragma once

// Running what was posted to the UI thread, for the Qt tests' settling (support/settle.h).

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <memory>

#include "shell/app_context.h"

namespace vozor::test {

// Runs on the UI thread what was posted to it before the call: the closures of
// post_to_ui_thread, Qt's queued calls and the timers due. True when that was anything but
// the call's own mark; false also when the UI queue is closed or the application gone.
inline bool run_posted() {
    QCoreApplication* const app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    class Seen : public QObject {
    public:
        int events = 0;
        bool eventFilter(QObject* /*receiver*/, QEvent* event) override {
            if (event->type() == QEvent::MetaCall || event->type() == QEvent::Timer) {
                ++events;
            }
            return false;
        }
    } seen;
    app->installEventFilter(&seen);
    auto reached = std::make_shared<bool>(false);
    auto mark = std::make_shared<int>(0);
    const std::weak_ptr<int> mark_queued = mark;
    post_to_ui_thread([reached, mark = std::move(mark)] { *reached = true; });
    // A closed queue drops the mark at once.
    while (!*reached && !mark_queued.expired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    app->removeEventFilter(&seen);
    return *reached && seen.events > 1;
}

}  // namespace vozor::test
