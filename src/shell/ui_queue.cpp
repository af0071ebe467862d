#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

#include "shell/app_context.h"

namespace vozor {
namespace {

// Lives for the whole process (never destroyed), so a worker that outlives
// main still finds a closed queue instead of a destroyed one.
struct UiQueue {
    std::mutex mutex;
    QObject* receiver = nullptr;
    std::atomic<QThread*> ui_thread{nullptr};
};

UiQueue& queue() {
    static auto* const instance = new UiQueue;
    return *instance;
}

}  // namespace

void open_ui_queue(QObject* receiver) {
    UiQueue& q = queue();
    std::lock_guard lock(q.mutex);
    q.receiver = receiver;
    q.ui_thread = QThread::currentThread();
}

void close_ui_queue() {
    UiQueue& q = queue();
    std::lock_guard lock(q.mutex);
    q.receiver = nullptr;
}

bool on_ui_thread() {
    QThread* ui = queue().ui_thread.load();
    if (ui == nullptr && QCoreApplication::instance() != nullptr) {
        ui = QCoreApplication::instance()->thread();
    }
    return ui != nullptr && ui == QThread::currentThread();
}

void post_to_ui_thread(std::function<void()> closure) {
    UiQueue& q = queue();
    // The captures may post in their destructors: they are never released under the lock,
    // also when Qt drops the event at once.
    auto held = std::make_shared<std::function<void()>>(std::move(closure));
    {
        std::lock_guard lock(q.mutex);
        if (q.receiver != nullptr) {
            // The receiver cannot go while the lock is held (close_ui_queue
            // waits for it), and queued events die with it.
            QMetaObject::invokeMethod(
                q.receiver, [held] { (*held)(); }, Qt::QueuedConnection);
        }
    }
    // Closed or dropped: the captures go here, outside the lock; else with the event.
}

}  // namespace vozor
