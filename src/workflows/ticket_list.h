#pragma once

// The ticket list page: the periodic list load, its rows with the search and
// the hide-completed choice, and the description prefetch. UI thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "records/ticket.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/row_types.h"

namespace vozor::workflows {

void register_ticket_list_handlers(AppContext& ctx);

// A ticket whose detail failed in the prefetch is asked again only after a
// wait that doubles with each failure in a row, from the first to the
// longest; its next success ends it.
inline constexpr std::chrono::seconds kDetailRetryFirst{30};
inline constexpr std::chrono::seconds kDetailRetryLongest{600};

// One list request at a time per sign-in.
void start_ticket_list_load(const AppContext& ctx);

// What a ticket's row and filters were built from, and what they gave.
struct BuiltTicket {
    std::optional<Fingerprint> fingerprint;  // none: not known, built every time
    bool completed = false;                  // its status reads as completed
    // The lower-cased search text but the search cache's entry: id, subject,
    // status, priority, raw dates and the summary source, joined by blanks.
    std::string searched;
    TicketRowData row;
    std::uint64_t pass = 0;  // the last rebuild that listed it
};

// The entry of the list's ticket at `index`, built where the list was read
// from the description cached then (none: no text was cached).
struct PrebuiltTicket {
    std::size_t index = 0;
    std::optional<std::string> cached_description;
    BuiltTicket built;
};

// What the list worker hands to the UI thread. A list equal to the one
// accepted last comes as its fingerprint alone, a failed request as `failed`
// alone.
struct TicketListReply {
    bool failed = false;
    std::optional<Fingerprint> fingerprint;
    // Only when the list differs from the accepted one: the list, one
    // fingerprint per ticket (none when they cannot be made) and its ids,
    // ascending without repeats.
    std::optional<std::vector<TicketSummary>> tickets;
    std::vector<Fingerprint> ticket_fingerprints;
    std::vector<std::int64_t> ids;
    // The entries of the tickets whose built rows were not at hand, in the
    // list's order.
    std::vector<PrebuiltTicket> built;
};

// One fingerprint per ticket, from all of its fields; empty when SHA-256 is
// not at hand. Any thread.
std::vector<Fingerprint> ticket_fingerprints(const std::vector<TicketSummary>& tickets);

// Worker thread, where the list was read: compares `tickets` with the list
// accepted last and, when they differ, builds the rows of the tickets that the
// rows built last lack (it reads both and the cached descriptions under the
// state lock).
TicketListReply compare_ticket_list(Locked<AppState>& state, std::vector<TicketSummary> tickets);

// The completion of a list load: a list that differs from the last accepted
// one replaces it (and prunes the caches); then, also after a failed request,
// the rows are rebuilt from the worker's where they still hold; the prefetch
// is started unless the request failed.
void finish_ticket_list(MainWindow& window, const AppContext& ctx, TicketListReply reply);

// Rebuilds the ticket list rows from the shared state, the search text and
// the hide-completed choice; the model is replaced only when the rows
// changed.
void apply_ticket_list(MainWindow& window, const AppContext& ctx);
// Starts one description prefetch for the tickets whose texts are missing
// and whose last failure, if any, has waited its time, unless one runs.
void start_description_prefetch(MainWindow& window, const AppContext& ctx);

void on_ticket_search_changed(const AppContext& ctx);
void on_hide_closed_toggled(const AppContext& ctx, bool hide);

}  // namespace vozor::workflows
