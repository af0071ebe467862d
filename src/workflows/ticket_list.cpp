#include "workflows/ticket_list.h"

#include <optional>
#include <set>
#include <string>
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

void finish_ticket_list(MainWindow& window, const AppContext& ctx,
                        std::optional<std::vector<TicketSummary>> tickets) {
    if (tickets) {
        with_state(ctx, [&](AppState& state) {
            std::string fingerprint = ticket_list_fingerprint(*tickets);
            if (fingerprint == state.ticket_list_signature) {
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
            state.tickets = std::move(*tickets);
            state.ticket_list_signature = std::move(fingerprint);
        });
    }
    apply_ticket_list(window, ctx);
    start_description_prefetch(window, ctx);
}

}  // namespace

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

    std::vector<TicketRowData> rows;
    const bool changed = with_state(ctx, [&](AppState& state) {
        for (const TicketSummary& ticket : state.tickets) {
            if (hide_closed) {
                const std::string status = text::to_lower(ticket.status);
                if (contains(status, "закрыт") || contains(status, "выполнен")) {
                    continue;
                }
            }
            const std::string summary = ticket_summary_source(ticket, state.description_cache);
            if (!query.empty()) {
                const auto cached = state.search_text_cache.find(ticket.id);
                const std::string searched =
                    std::to_string(ticket.id) + ' ' + ticket.subject + ' ' + ticket.status + ' ' +
                    ticket.priority + ' ' + ticket.created_at.value_or(std::string{}) + ' ' +
                    ticket.due_at.value_or(std::string{}) + ' ' + summary + ' ' +
                    (cached != state.search_text_cache.end() ? cached->second : std::string{});
                const std::string lowered = text::to_lower(searched);
                if (!contains(text::trim(lowered), query)) {
                    continue;
                }
            }
            rows.push_back(ticket_row(ticket, summary));
        }
        // Plain concatenation: a text holding "%1" must not take part in
        // any substitution.
        QString signature;
        const QChar bar(u'|');
        for (const TicketRowData& row : rows) {
            signature += QString::number(row.id) + bar + row.subject + bar + row.summary + bar +
                         row.status + bar + QString::number(row.status_kind) + bar + row.assignee +
                         bar + row.created_at + bar + row.due_at + bar +
                         (row.has_unread ? u'1' : u'0') + u';';
        }
        std::string text = to_std(signature);
        if (text == state.ticket_rows_signature) {
            return false;
        }
        state.ticket_rows_signature = std::move(text);
        return true;
    });
    if (changed) {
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
        // A batch of an earlier sign-in stores nothing; the sign-out that
        // ended it has already released the running mark.
        with_state(ctx, [&](AppState& state) {
            if (!epoch.current()) {
                return;
            }
            for (Loaded& entry : loaded) {
                state.description_cache[entry.id] = std::move(entry.preview);
                if (!entry.search_text.empty()) {
                    state.search_text_cache[entry.id] = std::move(entry.search_text);
                }
            }
            state.prefetch_running = false;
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
    {
        std::lock_guard lock(ctx.api->settings->mutex);
        ctx.api->settings->value.hide_closed_tickets = hide;
        save_settings(ctx.api->store, ctx.api->settings->value);
    }
    apply_ticket_list(*window, ctx);
}

void register_ticket_list_handlers(AppContext& ctx) {
    auto& h = ctx.window->handlers;
    h.ticket_search_changed.install([ctx](const QString&) { on_ticket_search_changed(ctx); });
    h.hide_closed_toggled.install([ctx](bool hide) { on_hide_closed_toggled(ctx, hide); });
}

}  // namespace vozor::workflows
