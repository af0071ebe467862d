#pragma once

// The background loads of the signed-in window: one starter per load (UI
// thread; starts one worker and returns), and the appliers of their results.
// Loads never open the message dialog; a result of an earlier sign-in, or one
// that arrives after a sign-out, is dropped.

#include <cstdint>

#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor::workflows {

void start_ticket_list_load(const AppContext& ctx);
void start_watchers_load(const AppContext& ctx);
void start_categories_load(const AppContext& ctx);
void start_portal_info_load(const AppContext& ctx);
void start_profile_load(const AppContext& ctx);
void start_files_load(const AppContext& ctx);
void start_unread_count_load(const AppContext& ctx);
void start_notification_list_load(const AppContext& ctx);

// The timers' requests: the presence ping (nothing comes back) and the poll
// for new notifications, which after a successful answer reloads the
// notification list and the unread count.
void start_presence_ping(const AppContext& ctx);
void start_notification_poll(const AppContext& ctx);

// The seven loads that follow a sign-in, in their order: portal limits, ticket
// list, unread count, profile, files, categories, watchers.
void start_signed_in_loads(const AppContext& ctx);

// Marks the window signed in with the session user's short name when a
// session exists and the window is not yet signed in.
void show_signed_in_user(MainWindow& window, const AppContext& ctx);

// Rebuilds the ticket list rows from the shared state, the search text and
// the hide-completed choice; the model is replaced only when the rows
// changed.
void apply_ticket_list(MainWindow& window, const AppContext& ctx);
// Starts one description prefetch for the tickets whose texts are missing,
// unless one runs.
void start_description_prefetch(MainWindow& window, const AppContext& ctx);

void apply_watcher_picker_list(MainWindow& window, const AppContext& ctx);
void apply_chosen_watchers(MainWindow& window, const AppContext& ctx);

// Handlers of the ticket list page and of the settings page's "Назад".
void on_ticket_search_changed(const AppContext& ctx);
void on_hide_closed_toggled(const AppContext& ctx, bool hide);
void on_leave_settings(const AppContext& ctx);

}  // namespace vozor::workflows
