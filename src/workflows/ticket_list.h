#pragma once

// The ticket list page: the periodic list load, its rows with the search and
// the hide-completed choice, and the description prefetch. UI thread.

#include <optional>
#include <vector>

#include "records/ticket.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor::workflows {

void register_ticket_list_handlers(AppContext& ctx);

// One list request at a time per sign-in.
void start_ticket_list_load(const AppContext& ctx);

// The completion of a list load: a list that differs from the last accepted
// one replaces it (and prunes the caches); then, also after a failed request
// (no list), the rows are rebuilt and the prefetch is started.
void finish_ticket_list(MainWindow& window, const AppContext& ctx,
                        std::optional<std::vector<TicketSummary>> tickets);

// Rebuilds the ticket list rows from the shared state, the search text and
// the hide-completed choice; the model is replaced only when the rows
// changed.
void apply_ticket_list(MainWindow& window, const AppContext& ctx);
// Starts one description prefetch for the tickets whose texts are missing,
// unless one runs.
void start_description_prefetch(MainWindow& window, const AppContext& ctx);

void on_ticket_search_changed(const AppContext& ctx);
void on_hide_closed_toggled(const AppContext& ctx, bool hide);

}  // namespace vozor::workflows
