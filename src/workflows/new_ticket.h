#pragma once

// The new-ticket page and its pickers: the watcher and category loads, the
// watcher lists. UI thread.

#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor::workflows {

void register_new_ticket_handlers(AppContext& ctx);

void start_watchers_load(const AppContext& ctx);
void start_categories_load(const AppContext& ctx);

void apply_watcher_picker_list(MainWindow& window, const AppContext& ctx);
void apply_chosen_watchers(MainWindow& window, const AppContext& ctx);

}  // namespace vozor::workflows
