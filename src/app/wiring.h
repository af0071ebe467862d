#pragma once

// wire_ui connects the logic to the window, once, on the UI thread, before
// the event loop runs: the first property values from the stored settings and
// session, a handler for every callback (then the workflows' own, through
// register_workflow_handlers), the first requests, the prompt for a missing
// server address, the update check at start and the four repeating timers.

#include <QTimer>

#include <functional>
#include <memory>

namespace vozor {

class MainWindow;
struct AppContext;

// The repeating timers; releasing one stops it. main keeps them until the
// event loop has returned.
struct WiringTimers {
    std::unique_ptr<QTimer> presence_ping_timer;      // 60 s
    std::unique_ptr<QTimer> notification_poll_timer;  // 30 s
    std::unique_ptr<QTimer> badge_blink_timer;        // 500 ms
    std::unique_ptr<QTimer> ticket_list_timer;        // 5 s
};

// Installs the workflows' handlers and hooks over the defaults.
using WorkflowRegistration = std::function<void(AppContext&)>;

// register_workflow_handlers when the workflows are built in, else nothing.
WorkflowRegistration program_workflows();

// Needs ctx.window, ctx.api, ctx.state and ctx.confirm; creates
// ctx.calendar and ctx.registration_done.
WiringTimers wire_ui(AppContext& ctx, const WorkflowRegistration& register_workflows);

// Installs the core's handlers and a do-nothing handler for each workflow
// callback. Part of wire_ui; on its own for tests.
void install_default_handlers(const AppContext& ctx);

// Timer bodies. Each does nothing once the window is gone.
void presence_ping_tick(const AppContext& ctx);
void notification_poll_tick(const AppContext& ctx);
void badge_blink_tick(MainWindow& window);
void ticket_list_tick(const AppContext& ctx);

// The tray's "Проверить обновления": the updater's check, interactive.
void check_updates_on_demand(const AppContext& ctx);

}  // namespace vozor
