#pragma once

// The new-ticket page and its pickers: opening the page, "Создать заявку"
// with its checks, the create request and its uploads, the watcher and
// category loads and the watcher lists. The due date is due_date.h's, the
// pending files attachment_intake.h's. UI thread unless said otherwise.
//
// The draft (subject, description, due date, watchers, files) stays as the
// user left it when the page is opened again. A create takes the draft at
// the click and sends that, its files included; once the ticket exists, the
// form loses what was sent and keeps what the user changed meanwhile, as
// long as the create is still the one that follows the form's edits.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor::workflows {

void register_new_ticket_handlers(AppContext& ctx);

// Empties the new ticket being written: its subject, description and due
// date, the chosen watchers and the files waiting to be sent (pasted
// screenshots deleted).
void clear_new_ticket_draft(MainWindow& window, const AppContext& ctx);

void start_watchers_load(const AppContext& ctx);
void start_categories_load(const AppContext& ctx);

void apply_watcher_picker_list(MainWindow& window, const AppContext& ctx);
void apply_chosen_watchers(MainWindow& window, const AppContext& ctx);
// Adds the id to the chosen watchers, or removes it when it is there; then
// both lists are rebuilt.
void toggle_watcher_choice(MainWindow& window, const AppContext& ctx, std::int64_t user_id);

// The id of the category at a position of the combo box; none for -1 or a
// position past its end.
std::optional<std::int64_t> category_id_at(const AppContext& ctx, int index);
// The chosen watchers that the portal still offers.
std::vector<std::int64_t> selected_watcher_id_list(const AppContext& ctx);

// The value sent for a priority choice: 0 "Low" to 3 "Critical"; any other
// value "Normal".
std::string priority_value(int priority_index);

}  // namespace vozor::workflows
