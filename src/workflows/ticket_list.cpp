#include "workflows/ticket_list.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/endpoints.h"
#include "core/format.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/text.h"
#include "shell/user_session.h"
#include "workflows/rows.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// What a ticket's row and filter texts were built from, and what they gave.
// A ticket whose record and cache entries are unchanged reuses them.
struct BuiltTicket {
    TicketSummary ticket;
    std::string summary;
    std::string search_entry;
    bool completed = false;  // its status reads as completed
    std::string searched;    // the lower-cased, trimmed text of the search filter
    TicketRowData row;
};
using TicketRowMemo = std::unordered_map<std::int64_t, BuiltTicket>;

const BuiltTicket& built_ticket(TicketRowMemo& memo, const TicketSummary& ticket,
                                const AppState& state) {
    std::string summary = ticket_summary_source(ticket, state.description_cache);
    const auto cached = state.search_text_cache.find(ticket.id);
    const std::string_view entry =
        cached != state.search_text_cache.end() ? std::string_view(cached->second) : "";
    BuiltTicket& built = memo[ticket.id];
    if (built.row.id == ticket.id && built.ticket == ticket && built.summary == summary &&
        built.search_entry == entry) {
        return built;
    }
    const std::string status = text::to_lower(ticket.status);
    built.completed = contains(status, "закрыт") || contains(status, "выполнен");
    const std::string searched =
        std::to_string(ticket.id) + ' ' + ticket.subject + ' ' + ticket.status + ' ' +
        ticket.priority + ' ' + ticket.created_at.value_or(std::string{}) + ' ' +
        ticket.due_at.value_or(std::string{}) + ' ' + summary + ' ' + std::string(entry);
    built.searched = std::string(text::trim(text::to_lower(searched)));
    built.row = ticket_row(ticket, summary);
    built.ticket = ticket;
    built.summary = std::move(summary);
    built.search_entry = std::string(entry);
    return built;
}

// The rows of the ticket list, in the portal's order, after the
// hide-completed and search filters. Under the state lock.
std::vector<TicketRowData> ticket_rows(AppState& state, const std::string& query,
                                       bool hide_closed) {
    if (!state.ticket_row_memo) {
        state.ticket_row_memo = std::make_shared<TicketRowMemo>();
    }
    auto& memo = *std::static_pointer_cast<TicketRowMemo>(state.ticket_row_memo);
    // Forget tickets that left the list once they outnumber the listed ones.
    if (memo.size() > 2 * state.tickets.size() + 64) {
        memo.clear();
    }
    std::vector<TicketRowData> rows;
    for (const TicketSummary& ticket : state.tickets) {
        const BuiltTicket& built = built_ticket(memo, ticket, state);
        if (hide_closed && built.completed) {
            continue;
        }
        if (!query.empty() && !contains(built.searched, query)) {
            continue;
        }
        rows.push_back(built.row);
    }
    return rows;
}

// Releases the prefetch's running mark however its batch ends, a throwing
// task included, so that one failed batch never stops the next.
class PrefetchMark {
public:
    explicit PrefetchMark(AppContext ctx) : ctx_(std::move(ctx)) {}
    PrefetchMark(const PrefetchMark&) = delete;
    PrefetchMark& operator=(const PrefetchMark&) = delete;
    ~PrefetchMark() {
        if (!released_) {
            with_state(ctx_, [](AppState& state) { state.prefetch_running = false; });
        }
    }
    // Under the state lock, with the batch's results stored.
    void release(AppState& state) {
        state.prefetch_running = false;
        released_ = true;
    }

private:
    AppContext ctx_;
    bool released_ = false;
};

}  // namespace

void finish_ticket_list(MainWindow& window, const AppContext& ctx,
                        std::optional<std::vector<TicketSummary>> tickets) {
    if (tickets) {
        with_state(ctx, [&](AppState& state) {
            if (*tickets == state.received_tickets) {
                return;
            }
            std::set<std::int64_t> ids;
            for (const TicketSummary& ticket : *tickets) {
                ids.insert(ticket.id);
            }
            std::erase_if(state.description_cache,
                          [&](const auto& entry) { return !ids.contains(entry.first); });
            std::erase_if(state.search_text_cache,
                          [&](const auto& entry) { return !ids.contains(entry.first); });
            state.tickets = *tickets;
            state.received_tickets = std::move(*tickets);
        });
    }
    apply_ticket_list(window, ctx);
    start_description_prefetch(window, ctx);
}

void start_ticket_list_load(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        show_signed_in_user(*window, *ctx.api);
    }
    run_portal_call(
        ctx, "ticket-list",
        [](ApiClient& api) { return value_of(api_list_tickets(api, std::nullopt)); },
        [ctx](MainWindow& w, std::optional<std::vector<TicketSummary>> tickets) {
            finish_ticket_list(w, ctx, std::move(tickets));
        });
}

void apply_ticket_list(MainWindow& window, const AppContext& ctx) {
    const std::string query = text::to_lower(text::trim(to_std(window.ticket_search())));
    const bool hide_closed = window.hide_closed_tickets();
    RowListModel<TicketRowData>& model = window.ticket_rows_model();
    std::vector<TicketRowData> rows;
    const bool rebuilt = with_state(ctx, [&](AppState& state) {
        // Equal inputs build the rows that the model already shows.
        const auto& built = state.ticket_rows_inputs;
        if (built && built->query == query && built->hide_closed == hide_closed &&
            state.ticket_rows_count == model.rows().size() && built->tickets == state.tickets &&
            built->description_cache == state.description_cache &&
            built->search_text_cache == state.search_text_cache) {
            return false;
        }
        rows = ticket_rows(state, query, hide_closed);
        state.ticket_rows_inputs = TicketRowInputs{state.tickets, state.description_cache,
                                                   state.search_text_cache, query, hide_closed};
        state.ticket_rows_count = rows.size();
        return true;
    });
    // Compared as records: two different lists never look alike.
    if (rebuilt && rows != model.rows()) {
        window.set_ticket_rows(std::move(rows));
    }
}

void start_description_prefetch(MainWindow& window, const AppContext& ctx) {
    const bool searching = !text::is_blank(to_std(window.ticket_search()));
    const std::size_t limit = searching ? 200 : 20;
    std::vector<std::int64_t> ids;
    with_state(ctx, [&](AppState& state) {
        if (state.prefetch_running) {
            return;
        }
        std::size_t examined = 0;
        for (const TicketSummary& ticket : state.tickets) {
            if (examined++ == limit) {
                break;
            }
            const bool missing = !state.description_cache.contains(ticket.id) ||
                                 (searching && !state.search_text_cache.contains(ticket.id));
            if (missing) {
                ids.push_back(ticket.id);
            }
        }
        if (!ids.empty()) {
            state.prefetch_running = true;
        }
    });
    if (ids.empty()) {
        return;
    }
    start_worker([ctx, epoch = current_epoch(ctx), ids = std::move(ids)]() mutable {
        PrefetchMark mark(ctx);
        struct Loaded {
            std::int64_t id;
            std::string preview;
            std::string search_text;
        };
        std::vector<Loaded> loaded;
        for (const std::int64_t id : ids) {
            if (auto detail = api_get_ticket(*ctx.api, id)) {
                loaded.push_back(
                    {id, description_preview(detail->description), ticket_search_text(*detail)});
            }
        }
        // A batch of an earlier sign-in stores nothing.
        with_state(ctx, [&](AppState& state) {
            if (epoch.current()) {
                for (Loaded& entry : loaded) {
                    state.description_cache[entry.id] = std::move(entry.preview);
                    if (!entry.search_text.empty()) {
                        state.search_text_cache[entry.id] = std::move(entry.search_text);
                    }
                }
            }
            mark.release(state);
        });
        post_result(std::move(epoch),
                    [ctx = std::move(ctx)](MainWindow& w) { apply_ticket_list(w, ctx); });
    });
}

void on_ticket_search_changed(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        apply_ticket_list(*window, ctx);
        start_description_prefetch(*window, ctx);
    }
}

void on_hide_closed_toggled(const AppContext& ctx, bool hide) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window) {
        return;
    }
    SettingsCopy copy;
    {
        std::lock_guard lock(ctx.api->settings->mutex);
        ctx.api->settings->value.hide_closed_tickets = hide;
        copy = copy_for_write(ctx.api->store, ctx.api->settings->value);
    }
    // The write syncs to disk, so it runs on a worker, outside the settings
    // lock; a later click's copy is never overwritten by an earlier one. The
    // process waits for it before it ends.
    start_worker([store = ctx.api->store, copy = std::move(copy),
                  guard = std::make_shared<WorkerPool::ExitGuard>(worker_pool())] {
        write_settings(store, copy);
    });
    apply_ticket_list(*window, ctx);
}

void register_ticket_list_handlers(AppContext& ctx) {
    auto& h = ctx.window->handlers;
    h.ticket_search_changed.install([ctx](const QString&) { on_ticket_search_changed(ctx); });
    h.hide_closed_toggled.install([ctx](bool hide) { on_hide_closed_toggled(ctx, hide); });
}

}  // namespace vozor::workflows
