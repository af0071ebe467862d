#pragma once

// What a handler, a starter or a completion needs to reach the window and the
// shared objects, and the two mechanisms that move work off and back onto the
// UI thread.
//
// Ownership: the shared objects are reference counted; a worker copies the
// handles it needs into its task, so nothing it touches is freed under it. The
// window is reached only through the QPointer, and only on the UI thread.

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "main/core/locked.h"
#include "main/shell/mainwindow.h"

namespace vozor {

struct ApiClient;
struct AppState;
struct ConfirmState;
struct CalendarState;
struct RegistrationDone;
class Tray;

// The shared handles of the running program. Cheap to copy: a handler
// captures a copy (or the members it needs). Built once by main; the wiring
// fills `calendar` and `registration_done`. The record types are the core's
// (main/core/state.h) and the portal client's (api/client/api_client.h).
struct AppContext {
    QPointer<MainWindow> window;
    std::shared_ptr<ApiClient> api;
    Shared<AppState> state;
    Shared<ConfirmState> confirm;
    Shared<CalendarState> calendar;
    Shared<RegistrationDone> registration_done;
    QPointer<Tray> tray;  // null when there is no tray
    // Runs the update check (the updater installs it); `interactive` reports
    // every outcome, not only an offer. Empty: only the blank-address notice.
    std::function<void(bool interactive)> check_for_updates;
};

// ---- The UI thread's queue ----

// Opens the queue into the UI event loop; `receiver` lives on the UI thread
// (the application object) and must outlive close_ui_queue(). UI thread.
void open_ui_queue(QObject* receiver);

// Closes the queue; closures posted afterwards are dropped. Call before the
// application object goes. UI thread.
void close_ui_queue();

// True on the thread that opened the queue.
bool on_ui_thread();

// Queues `closure` to run on the UI thread. When the queue is closed the
// closure is destroyed at once, on the calling thread, without running.
// Never blocks on the UI. Any thread.
void post_to_ui_thread(std::function<void()> closure);

// Queues `apply(window)` to the UI thread. When the queue is closed, or the
// window is gone by the time the closure runs, `apply` never runs and its
// captures are released. `apply` may be move-only. Any thread.
template <typename F>
void post_to_ui(QPointer<MainWindow> window, F&& apply) {
    using Apply = std::decay_t<F>;
    static_assert(std::is_invocable_v<Apply&, MainWindow&>);
    auto holder = std::make_shared<Apply>(std::forward<F>(apply));
    post_to_ui_thread([window = std::move(window), holder = std::move(holder)]() mutable {
        if (MainWindow* target = window.data()) {
            (*holder)(*target);
        }
    });
}

// The window behind `handle` when called on the UI thread and the window still
// exists; else null. Every handler, timer body and completion starts with it.
inline MainWindow* window_on_ui_thread(const QPointer<MainWindow>& handle) {
    return on_ui_thread() ? handle.data() : nullptr;
}

// ---- Worker threads ----

// Runs `task` on a new detached thread and returns at once. A thread that
// cannot be created ends the program. `task` may be move-only.
template <typename F>
void start_worker(F&& task) {
    std::thread([task = std::forward<F>(task)]() mutable {
        std::invoke(std::move(task));
    }).detach();
}

}  // namespace vozor
