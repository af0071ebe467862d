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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/locked.h"
#include "core/worker_pool.h"
#include "shell/mainwindow.h"

namespace vozor {

struct ApiClient;
struct AppContext;
struct AppState;
struct ConfirmState;
struct CalendarState;
struct RegistrationDone;
struct UpdateOffer;
class Tray;
class FileChooser;
class ClipboardImageSource;

// Entry points that other parts install once the wiring has begun, seen by
// every copy of the context. UI thread. An empty one does nothing.
struct AppHooks {
    // The loads of the portal workflows (register_workflow_handlers installs
    // them): each starts its worker for the context's window and returns.
    std::function<void()> start_ticket_list_load;
    std::function<void()> start_unread_count_load;
    std::function<void()> start_notification_list_load;
    std::function<void()> start_portal_info_load;
    std::function<void()> start_profile_load;
    std::function<void()> start_files_load;
    std::function<void()> start_categories_load;
    std::function<void()> start_watchers_load;
    std::function<void()> start_presence_ping;      // presence timer, signed in
    std::function<void()> start_notification_poll;  // poll timer, signed in

    // The updater's. `interactive` reports every outcome, not only an offer;
    // while it is empty the tray's check only tells a blank address.
    std::function<void(bool interactive)> check_for_updates;
    std::function<void(const UpdateOffer& offer)> start_update_install;

    // The settings page's reset, which confirming its question runs.
    std::function<void(const AppContext& ctx)> reset_all_settings;

    // The tray once main has set it up; null without one.
    QPointer<Tray> tray;

    // Opens an address in the user's browser (the app installs it).
    std::function<void(const QString& address)> open_url;

    // The file dialog and the clipboard of the attachment intake; null ones
    // choose and paste nothing. The clock of the due date, the screenshot
    // names and the description prefetch's waits, read on workers too; empty
    // means the system clock.
    std::shared_ptr<FileChooser> file_chooser;
    std::shared_ptr<ClipboardImageSource> clipboard;
    std::function<std::chrono::system_clock::time_point()> clock;
};

// The sign-in bookkeeping of one window. `generation` counts sign-ins and
// sign-outs: work captures it when it starts and its result lands only while
// it is unchanged (workflows' Epoch). Workers may read `generation`; the rest
// is UI thread only.
struct WorkflowState {
    std::atomic<std::uint64_t> generation{0};
    bool login_running = false;  // a login request is under way
    // The account whose unsent work the window holds (MainWindow's work properties),
    // empty when none: kept through a session the portal refused, for the same account.
    std::string work_account;
    // The portal calls under way, by kind, with the generation that started
    // each (run_portal_call).
    std::map<std::string, std::uint64_t, std::less<>> calls_in_flight;
};

// The shared handles of the running program. Cheap to copy: a handler
// captures a copy (or the members it needs). Built by main; the wiring fills
// `calendar` and `registration_done`. The record types are the core's
// (core/state.h) and the portal client's (api/api_client.h).
struct AppContext {
    QPointer<MainWindow> window;
    std::shared_ptr<ApiClient> api;
    Shared<AppState> state;
    Shared<ConfirmState> confirm;
    Shared<CalendarState> calendar;
    Shared<RegistrationDone> registration_done;
    std::shared_ptr<AppHooks> hooks = std::make_shared<AppHooks>();
    std::shared_ptr<WorkflowState> flow = std::make_shared<WorkflowState>();
};

// Runs a hook when it is installed.
template <typename Hook, typename... Args>
void run_hook(const Hook& hook, Args&&... args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
    }
}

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

// Runs `task` in `lane` of the shared worker pool (core/worker_pool.h) and
// returns at once. `task` may be move-only; one that throws ends only itself.
template <typename F>
void start_worker(Lane lane, F&& task) {
    worker_pool().submit(
        [holder = std::make_shared<std::decay_t<F>>(std::forward<F>(task))] { (*holder)(); }, lane);
}

// The same in the portal lane.
template <typename F>
void start_worker(F&& task) {
    start_worker(Lane::portal, std::forward<F>(task));
}

}  // namespace vozor
