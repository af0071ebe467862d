#include "workflows/ticket_list.h"

#include <algorithm>
#include <deque>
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
#include "platform/heap.h"
#include "platform/sha256.h"
#include "shell/user_session.h"
#include "workflows/clock.h"
#include "workflows/row_builders.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {

// The built entries of the accepted list. An entry is built again only when
// its ticket's fingerprint or its cached texts changed, or its unread flag was
// cleared. Under the state lock; changed on the UI thread, read by the list
// worker.
struct TicketRowMemo {
    std::unordered_map<std::int64_t, BuiltTicket> built;
    std::deque<BuiltTicket> repeated;       // tickets whose id came earlier in the list
    std::vector<const BuiltTicket*> order;  // the list's tickets at the last rebuild
    std::uint64_t pass = 0;
    std::uint64_t generation = 0;  // of the list at the last rebuild
    // What the shown rows were filtered with, and how many they were.
    std::optional<std::pair<std::string, bool>> filters;
    std::size_t rows_count = 0;
    // The worker's entries for the list of `prebuilt_generation`, taken by the
    // rebuild for that list.
    std::vector<PrebuiltTicket> prebuilt;
    std::uint64_t prebuilt_generation = 0;
};

namespace {

// Tickets a new list may have fewer than the old one before the freed memory
// is handed back (some 1 MiB).
constexpr std::size_t kTrimAfterLosing = 1000;
// Tickets in a reply whose parse leaves enough free memory to hand back.
constexpr std::size_t kLargeList = 1000;

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// The bytes a ticket's fingerprint is taken of: every field with its presence
// and length, so that two tickets give the same bytes only when they are
// equal. The bindings name every field: a new one does not compile unnoticed.
class FieldBytes {
public:
    void ticket(const TicketSummary& ticket) {
        const auto& [id, subject, status, priority, description, created_at, due_at, assignee,
                     has_unread, requester] = ticket;
        number(id);
        text(subject);
        text(status);
        text(priority);
        text(description);
        text(created_at);
        text(due_at);
        user(assignee);
        flag(has_unread);
        user(requester);
    }
    std::string_view bytes() const { return bytes_; }
    void clear() { bytes_.clear(); }

private:
    void number(std::int64_t n) {
        bytes_.append(reinterpret_cast<const char*>(&n), sizeof n);  // NOLINT
    }
    void present(bool present) { bytes_ += present ? '\1' : '\0'; }
    void text(const std::string& s) {
        number(static_cast<std::int64_t>(s.size()));
        bytes_ += s;
    }
    void text(const std::optional<std::string>& s) {
        present(s.has_value());
        if (s) {
            text(*s);
        }
    }
    void flag(const std::optional<bool>& f) {
        present(f.has_value());
        if (f) {
            present(*f);
        }
    }
    void user(const std::optional<UserDto>& u) {
        present(u.has_value());
        if (!u) {
            return;
        }
        const auto& [id, username, display_name, email, role, roles] = *u;
        number(id);
        text(username);
        text(display_name);
        text(email);
        text(role);
        number(static_cast<std::int64_t>(roles.size()));
        for (const std::string& r : roles) {
            text(r);
        }
    }

    std::string bytes_;
};

using platform::Sha256;

std::optional<Fingerprint> list_fingerprint(const std::vector<Fingerprint>& tickets) {
    Sha256 sha;
    Fingerprint list{};
    const std::string_view bytes(reinterpret_cast<const char*>(tickets.data()),  // NOLINT
                                 tickets.size() * sizeof(Fingerprint));
    if (!sha.ready() || !sha.digest(bytes, list)) {
        return std::nullopt;
    }
    return list;
}

TicketRowMemo& ticket_row_memo(AppState& state) {
    if (!state.ticket_row_memo) {
        state.ticket_row_memo = std::make_shared<TicketRowMemo>();
    }
    return *state.ticket_row_memo;
}

// The memo holds an entry for `ticket` as it is now.
bool memo_holds(const TicketRowMemo* memo, const TicketSummary& ticket,
                const Fingerprint& fingerprint) {
    if (memo == nullptr) {
        return false;
    }
    const auto it = memo->built.find(ticket.id);
    return it != memo->built.end() && it->second.fingerprint == fingerprint &&
           it->second.row.has_unread == ticket.has_unread.value_or(false);
}

// The memo still stands for the list and its texts: no list was accepted and
// no text written since, and the ids and unread flags are as built.
bool memo_current(const TicketRowMemo& memo, const AppState& state) {
    if (memo.generation != state.ticket_list_generation || state.description_cache.changed() ||
        state.search_text_cache.changed() || memo.order.size() != state.tickets.size()) {
        return false;
    }
    for (std::size_t i = 0; i < memo.order.size(); ++i) {
        const TicketRowData& row = memo.order[i]->row;
        if (row.id != state.tickets[i].id ||
            row.has_unread != state.tickets[i].has_unread.value_or(false)) {
            return false;
        }
    }
    return true;
}

// `cached` is the ticket's text in the description cache, if any.
void build_ticket(BuiltTicket& built, const TicketSummary& ticket, const std::string* cached,
                  const DateTimeFormat& dates) {
    const std::string summary = cached != nullptr ? *cached : ticket_summary_source(ticket, {});
    const std::string status = text::to_lower(ticket.status);
    built.completed = contains(status, "закрыт") || contains(status, "выполнен");
    built.searched =
        text::to_lower(std::to_string(ticket.id) + ' ' + ticket.subject + ' ' + ticket.status +
                       ' ' + ticket.priority + ' ' + ticket.created_at.value_or(std::string{}) +
                       ' ' + ticket.due_at.value_or(std::string{}) + ' ' + summary);
    built.row = ticket_row(ticket, summary, dates);
}

bool same_text(const std::optional<std::string>& a, const std::string* b) {
    return a ? b != nullptr && *a == *b : b == nullptr;
}

void rebuild_memo(TicketRowMemo& memo, AppState& state) {
    std::set<std::int64_t> changed = state.description_cache.take_changes();
    changed.merge(state.search_text_cache.take_changes());
    const bool fingerprinted = state.ticket_fingerprints.size() == state.tickets.size();
    std::vector<PrebuiltTicket> prebuilt = std::exchange(memo.prebuilt, {});
    if (memo.prebuilt_generation != state.ticket_list_generation) {
        prebuilt.clear();
    }
    auto next = prebuilt.begin();
    std::optional<DateTimeFormat> dates;  // the zone is read only when a row is built here
    ++memo.pass;
    memo.repeated.clear();
    memo.order.clear();
    memo.order.reserve(state.tickets.size());
    memo.built.reserve(state.tickets.size());
    for (std::size_t i = 0; i < state.tickets.size(); ++i) {
        const TicketSummary& ticket = state.tickets[i];
        BuiltTicket* built = &memo.built[ticket.id];
        if (built->pass == memo.pass) {
            built = &memo.repeated.emplace_back();
        }
        const std::string* cached = state.description_cache.find(ticket.id);
        // The worker's entry holds while the description it was built from
        // is the cached one.
        if (next != prebuilt.end() && next->index == i) {
            PrebuiltTicket& entry = *next++;
            if (same_text(entry.cached_description, cached) &&
                entry.built.row.has_unread == ticket.has_unread.value_or(false)) {
                *built = std::move(entry.built);
                built->pass = memo.pass;
                memo.order.push_back(built);
                continue;
            }
        }
        const std::optional<Fingerprint> fingerprint =
            fingerprinted ? std::optional(state.ticket_fingerprints[i]) : std::nullopt;
        const bool current = fingerprint && built->fingerprint == fingerprint &&
                             !changed.contains(ticket.id) &&
                             built->row.has_unread == ticket.has_unread.value_or(false);
        if (!current) {
            build_ticket(*built, ticket, cached, dates ? *dates : dates.emplace());
            built->fingerprint = fingerprint;
        }
        built->pass = memo.pass;
        memo.order.push_back(built);
    }
    if (memo.built.size() > memo.order.size()) {
        std::erase_if(memo.built,
                      [&](const auto& entry) { return entry.second.pass != memo.pass; });
    }
    memo.generation = state.ticket_list_generation;
}

// The rows of the ticket list, in the portal's order, after the
// hide-completed and search filters.
std::vector<TicketRowData> filtered_rows(const TicketRowMemo& memo, const AppState& state,
                                         const std::string& query, bool hide_closed) {
    std::vector<TicketRowData> rows;
    rows.reserve(memo.order.size());
    std::string joined;
    for (const BuiltTicket* built : memo.order) {
        if (hide_closed && built->completed) {
            continue;
        }
        if (!query.empty()) {
            const std::string* entry = state.search_text_cache.find(built->row.id);
            std::string_view searched = built->searched;
            if (entry != nullptr && !entry->empty()) {
                joined.assign(built->searched).append(1, ' ').append(*entry);
                searched = joined;
            }
            if (!contains(searched, query)) {
                continue;
            }
        }
        rows.push_back(built->row);
    }
    return rows;
}

// Whether a ticket whose detail failed may be asked again at `now`: its wait
// is over, or the clock was set back before its failure.
bool retry_due(const PrefetchRetry& retry, std::chrono::system_clock::time_point now) {
    std::chrono::seconds wait = kDetailRetryFirst;
    for (int i = 1; i < retry.failures && wait < kDetailRetryLongest; ++i) {
        wait *= 2;
    }
    wait = std::min(wait, kDetailRetryLongest);
    return now < retry.failed_at || now - retry.failed_at >= wait;
}

// Releases the prefetch's running mark however its batch ends, a throwing
// task included, so that one failed batch never stops the next. A mark that
// a later sign-in's batch has taken over stays.
class PrefetchMark {
public:
    PrefetchMark(AppContext ctx, std::uint64_t generation)
        : ctx_(std::move(ctx)), generation_(generation) {}
    PrefetchMark(const PrefetchMark&) = delete;
    PrefetchMark& operator=(const PrefetchMark&) = delete;
    ~PrefetchMark() {
        if (!released_) {
            with_state(ctx_, [this](AppState& state) { release(state); });
        }
    }
    // Under the state lock, with the batch's results stored.
    void release(AppState& state) {
        if (state.prefetch_generation == generation_) {
            state.prefetch_running = false;
        }
        released_ = true;
    }

private:
    AppContext ctx_;
    std::uint64_t generation_ = 0;
    bool released_ = false;
};

}  // namespace

std::vector<Fingerprint> ticket_fingerprints(const std::vector<TicketSummary>& tickets) {
    Sha256 sha;
    if (!sha.ready()) {
        return {};
    }
    std::vector<Fingerprint> fingerprints(tickets.size());
    FieldBytes bytes;
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        bytes.clear();
        bytes.ticket(tickets[i]);
        if (!sha.digest(bytes.bytes(), fingerprints[i])) {
            return {};
        }
    }
    return fingerprints;
}

TicketListReply compare_ticket_list(Locked<AppState>& state, std::vector<TicketSummary> tickets) {
    TicketListReply reply;
    std::vector<Fingerprint> fingerprints = ticket_fingerprints(tickets);
    const bool fingerprinted = fingerprints.size() == tickets.size();
    if (fingerprinted) {
        reply.fingerprint = list_fingerprint(fingerprints);
    }
    // The tickets to build here, with the descriptions cached now.
    std::vector<PrebuiltTicket> built;
    bool same = false;
    {
        std::lock_guard lock(state.mutex);
        const AppState& accepted = state.value;
        same = reply.fingerprint && accepted.ticket_list_fingerprint == reply.fingerprint;
        for (std::size_t i = 0; !same && i < tickets.size(); ++i) {
            if (fingerprinted &&
                memo_holds(accepted.ticket_row_memo.get(), tickets[i], fingerprints[i])) {
                continue;
            }
            PrebuiltTicket& entry = built.emplace_back();
            entry.index = i;
            if (const std::string* text = accepted.description_cache.find(tickets[i].id)) {
                entry.cached_description = *text;
            }
        }
    }
    if (same) {
        return reply;
    }
    const DateTimeFormat dates;
    for (PrebuiltTicket& entry : built) {
        const std::optional<std::string>& cached = entry.cached_description;
        build_ticket(entry.built, tickets[entry.index], cached ? &*cached : nullptr, dates);
        if (fingerprinted) {
            entry.built.fingerprint = fingerprints[entry.index];
        }
    }
    reply.built = std::move(built);
    reply.ids.reserve(tickets.size());
    for (const TicketSummary& ticket : tickets) {
        reply.ids.push_back(ticket.id);
    }
    std::ranges::sort(reply.ids);
    reply.ids.erase(std::unique(reply.ids.begin(), reply.ids.end()), reply.ids.end());
    reply.tickets = std::move(tickets);
    reply.ticket_fingerprints = std::move(fingerprints);
    return reply;
}

void finish_ticket_list(MainWindow& window, const AppContext& ctx, TicketListReply reply) {
    std::vector<TicketSummary> replaced;
    const std::size_t count = reply.tickets ? reply.tickets->size() : 0;
    if (reply.tickets) {
        with_state(ctx, [&](AppState& state) {
            if (reply.fingerprint && state.ticket_list_fingerprint == reply.fingerprint) {
                return;
            }
            state.description_cache.keep_only(reply.ids);
            state.search_text_cache.keep_only(reply.ids);
            std::erase_if(state.prefetch_retries, [&](const auto& entry) {
                return !std::ranges::binary_search(reply.ids, entry.first);
            });
            replaced = std::exchange(state.tickets, std::move(*reply.tickets));
            state.ticket_fingerprints = std::move(reply.ticket_fingerprints);
            state.ticket_list_fingerprint = reply.fingerprint;
            ++state.ticket_list_generation;
            TicketRowMemo& memo = ticket_row_memo(state);
            memo.prebuilt = std::move(reply.built);
            memo.prebuilt_generation = state.ticket_list_generation;
        });
    }
    apply_ticket_list(window, ctx);
    // A portal that failed the list is not asked for details until it lists again.
    if (!reply.failed) {
        start_description_prefetch(window, ctx);
    }
    if (!replaced.empty()) {
        // The old list goes on a worker. When the list shrank a lot, what the
        // allocator keeps free of it (and of its rows, gone by now) goes back
        // to the system.
        const bool shrunk = replaced.size() >= count + kTrimAfterLosing;
        start_worker([old = std::move(replaced), shrunk]() mutable {
            old = {};
            if (shrunk) {
                platform::return_free_heap();
            }
        });
    }
}

void start_ticket_list_load(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        show_signed_in_user(*window, *ctx.api);
    }
    run_portal_call(
        ctx, "ticket-list",
        [state = ctx.state](ApiClient& api) {
            auto tickets = api_list_tickets(api, std::nullopt);
            if (!tickets) {
                return TicketListReply{.failed = true};
            }
            const bool large = tickets->size() >= kLargeList;
            TicketListReply reply = compare_ticket_list(*state, std::move(*tickets));
            // The reply's text and the parse's spare room are freed by now; their
            // pages go back instead of staying resident until the next large list.
            if (large) {
                platform::return_free_heap();
            }
            return reply;
        },
        [ctx](MainWindow& w, TicketListReply reply) {
            finish_ticket_list(w, ctx, std::move(reply));
        });
}

void apply_ticket_list(MainWindow& window, const AppContext& ctx) {
    const std::string query = text::to_lower(text::trim(to_std(window.ticket_search())));
    const bool hide_closed = window.hide_closed_tickets();
    const std::size_t shown = window.ticket_rows_model().rows().size();
    std::optional<std::vector<TicketRowData>> rows = with_state(ctx, [&](AppState& state) {
        TicketRowMemo& memo = ticket_row_memo(state);
        const bool current = memo_current(memo, state);
        const auto filters = std::pair(query, hide_closed);
        std::optional<std::vector<TicketRowData>> built;
        if (current && memo.filters == filters && memo.rows_count == shown) {
            return built;  // the shown rows are these
        }
        if (!current) {
            rebuild_memo(memo, state);
        }
        built = filtered_rows(memo, state, query, hide_closed);
        memo.filters = filters;
        memo.rows_count = built->size();
        return built;
    });
    if (rows) {
        window.set_ticket_rows(std::move(*rows));
    }
}

void start_description_prefetch(MainWindow& window, const AppContext& ctx) {
    const bool searching = !text::is_blank(to_std(window.ticket_search()));
    const std::size_t limit = searching ? 200 : 20;
    std::vector<std::int64_t> ids;
    const std::uint64_t generation = current_epoch(ctx).generation;
    const auto now = wall_clock_now(ctx);
    with_state(ctx, [&](AppState& state) {
        // A batch of an earlier sign-in sends nothing more and blocks none.
        if (state.prefetch_running && state.prefetch_generation == generation) {
            return;
        }
        // What failed for an earlier sign-in does not hold this one back.
        if (state.prefetch_generation != generation) {
            state.prefetch_retries.clear();
        }
        std::size_t examined = 0;
        for (const TicketSummary& ticket : state.tickets) {
            if (examined++ == limit) {
                break;
            }
            const bool missing = !state.description_cache.contains(ticket.id) ||
                                 (searching && !state.search_text_cache.contains(ticket.id));
            const auto retry = state.prefetch_retries.find(ticket.id);
            if (missing &&
                (retry == state.prefetch_retries.end() || retry_due(retry->second, now))) {
                ids.push_back(ticket.id);
            }
        }
        if (!ids.empty()) {
            state.prefetch_running = true;
            state.prefetch_generation = generation;
        }
    });
    if (ids.empty()) {
        return;
    }
    start_worker(Lane::transfer, [ctx, epoch = current_epoch(ctx), ids = std::move(ids)]() mutable {
        PrefetchMark mark(ctx, epoch.generation);
        struct Loaded {
            std::int64_t id;
            std::string preview;
            std::string search_text;
        };
        std::vector<Loaded> loaded;
        std::vector<std::int64_t> failed;
        for (const std::int64_t id : ids) {
            // The sign-in ended: the next request would carry another
            // session.
            if (!epoch.current()) {
                break;
            }
            if (auto detail = api_get_ticket(*ctx.api, id)) {
                loaded.push_back(
                    {id, description_preview(detail->description), ticket_search_text(*detail)});
            } else {
                failed.push_back(id);
            }
        }
        const auto failed_at = wall_clock_now(ctx);
        // A batch of an earlier sign-in stores nothing.
        with_state(ctx, [&](AppState& state) {
            if (epoch.current()) {
                for (const std::int64_t id : failed) {
                    PrefetchRetry& retry = state.prefetch_retries[id];
                    ++retry.failures;
                    retry.failed_at = failed_at;
                }
                for (Loaded& entry : loaded) {
                    state.prefetch_retries.erase(entry.id);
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
    // Memory now; the store's writer stores the one value later, in click order.
    apply_settings_change(*ctx.api, SettingsChange{.change = [hide](AppSettings& settings) {
        settings.hide_closed_tickets = hide;
    }});
    apply_ticket_list(*window, ctx);
}

void register_ticket_list_handlers(AppContext& ctx) {
    auto& h = ctx.window->handlers;
    h.ticket_search_changed.install([ctx](const QString&) { on_ticket_search_changed(ctx); });
    h.hide_closed_toggled.install([ctx](bool hide) { on_hide_closed_toggled(ctx, hide); });
}

}  // namespace vozor::workflows
