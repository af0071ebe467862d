#include "workflows/loads.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/endpoints.h"
#include "core/format.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/text.h"
#include "shell/tray.h"
#include "workflows/rows.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

template <typename T>
std::optional<T> value_of(ApiResult<T>&& result) {
    if (!result) {
        return std::nullopt;
    }
    return std::move(*result);
}

// Starts `task(ctx, epoch)` on a worker for the window of `ctx`; nothing when
// the window is gone.
template <typename Task>
void start_load(const AppContext& ctx, Task task) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window) {
        return;
    }
    start_worker([ctx, epoch = current_epoch(*window), task = std::move(task)]() mutable {
        task(std::move(ctx), std::move(epoch));
    });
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

void finish_watchers_load(MainWindow& window, const AppContext& ctx,
                          ApiResult<std::vector<UserDto>> users) {
    with_state(ctx, [&](AppState& state) {
        if (users) {
            state.watcher_candidates = std::move(*users);
        } else {
            state.watcher_candidates.clear();
        }
    });
    if (users) {
        window.set_new_ticket_message_is_error(false);
    } else if (!text::is_blank(users.error())) {
        window.set_new_ticket_message_is_error(true);
        window.set_new_ticket_message(
            QStringLiteral("Не удалось загрузить наблюдателей: %1").arg(to_qt(users.error())));
    }
    apply_watcher_picker_list(window, ctx);
    apply_chosen_watchers(window, ctx);
}

void finish_categories(MainWindow& window, const AppContext& ctx,
                       std::optional<std::vector<CategoryDto>> categories) {
    QStringList names;
    if (categories) {
        for (const CategoryDto& category : *categories) {
            names.append(to_qt(category.name));
        }
        with_state(ctx, [&](AppState& state) { state.categories = std::move(*categories); });
    }
    window.set_category_names(std::move(names));
}

void finish_portal_info(MainWindow& window, const AppContext& ctx, std::optional<PortalInfo> info) {
    if (!info) {
        return;
    }
    AttachmentPolicy policy = attachment_limits(*info);
    if (info->organization_name && !text::is_blank(*info->organization_name)) {
        window.set_organization_name(to_qt(*info->organization_name));
    }
    with_state(ctx, [&](AppState& state) { state.attachment_policy = std::move(policy); });
}

void finish_profile_load(MainWindow& window, std::optional<ProfileDto> profile) {
    if (!profile) {
        return;
    }
    window.set_profile_login(to_qt(profile->username));
    window.set_profile_email(to_qt(profile->email));
    window.set_profile_organization(to_qt(profile->organization_name));
    window.set_profile_display_name(to_qt(profile->display_name.value_or(std::string{})));
    window.set_profile_phone(to_qt(profile->phone.value_or(std::string{})));
    window.set_profile_position(to_qt(profile->position.value_or(std::string{})));
    window.set_telegram_status(profile->telegram_personal_enabled
                                   ? QStringLiteral("Подключено")
                                   : QStringLiteral("Не подключено"));
}

void finish_files_load(MainWindow& window, std::optional<std::vector<FileResourceDto>> files) {
    std::vector<FileRowData> rows;
    if (files) {
        rows.reserve(files->size());
        for (const FileResourceDto& file : *files) {
            rows.push_back(file_row(file));
        }
    }
    window.set_file_rows(std::move(rows));
}

void finish_unread_count(MainWindow& window, const AppContext& ctx,
                         std::optional<std::int64_t> count) {
    const std::int64_t n = count.value_or(0);
    if (n > 0) {
        window.set_unread_count_text(QString::number(n));
    } else {
        window.set_unread_count_text(QString());
        window.set_unread_badge_alert(false);
    }
    if (Tray* tray = ctx.hooks ? ctx.hooks->tray.data() : nullptr) {
        tray->update_unread(n);
    }
}

void finish_notification_list(MainWindow& window, std::optional<NotificationListResponse> reply) {
    std::vector<NotificationRowData> rows;
    if (reply) {
        rows.reserve(reply->notifications.size());
        for (const NotificationDto& notification : reply->notifications) {
            rows.push_back(notification_row(notification));
        }
    }
    window.set_notification_rows(std::move(rows));
}

}  // namespace

void show_signed_in_user(MainWindow& window, const AppContext& ctx) {
    if (auto label = signed_in_user_label(window.signed_in(), *ctx.api->session)) {
        window.set_signed_in(true);
        window.set_signed_in_user_label(to_qt(*label));
    }
}

void start_ticket_list_load(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        show_signed_in_user(*window, ctx);
    }
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        auto tickets = value_of(api_list_tickets(*ctx.api, std::nullopt));
        post_result(std::move(epoch),
                    [ctx = std::move(ctx), tickets = std::move(tickets)](MainWindow& w) mutable {
                        finish_ticket_list(w, ctx, std::move(tickets));
                    });
    });
}

void start_watchers_load(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        auto users = request_user_list(*ctx.api, ApiMethod::Get, "/tickets/watchers", std::nullopt,
                                       true, true);
        post_result(std::move(epoch),
                    [ctx = std::move(ctx), users = std::move(users)](MainWindow& w) mutable {
                        finish_watchers_load(w, ctx, std::move(users));
                    });
    });
}

void start_categories_load(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        auto categories = value_of(request_category_list(
            *ctx.api, ApiMethod::Get, "/meta/categories", std::nullopt, true, true));
        post_result(std::move(epoch), [ctx = std::move(ctx),
                                       categories = std::move(categories)](MainWindow& w) mutable {
            finish_categories(w, ctx, std::move(categories));
        });
    });
}

void start_portal_info_load(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        auto info = value_of(request_portal_info(*ctx.api, ApiMethod::Get, "/meta/portal",
                                                 std::nullopt, false, false));
        post_result(std::move(epoch),
                    [ctx = std::move(ctx), info = std::move(info)](MainWindow& w) mutable {
                        finish_portal_info(w, ctx, std::move(info));
                    });
    });
}

void start_profile_load(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        auto profile = value_of(
            request_profile(*ctx.api, ApiMethod::Get, "/profile", std::nullopt, true, true));
        post_result(std::move(epoch), [profile = std::move(profile)](MainWindow& w) mutable {
            finish_profile_load(w, std::move(profile));
        });
    });
}

void start_files_load(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        auto files = value_of(
            request_file_list(*ctx.api, ApiMethod::Get, "/files", std::nullopt, true, true));
        post_result(std::move(epoch), [files = std::move(files)](MainWindow& w) mutable {
            finish_files_load(w, std::move(files));
        });
    });
}

void start_unread_count_load(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        auto count = value_of(api_unread_count(*ctx.api));
        post_result(std::move(epoch), [ctx = std::move(ctx), count](MainWindow& w) {
            finish_unread_count(w, ctx, count);
        });
    });
}

void start_notification_list_load(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        auto reply = value_of(api_list_notifications(*ctx.api, false, 200));
        post_result(std::move(epoch), [reply = std::move(reply)](MainWindow& w) mutable {
            finish_notification_list(w, std::move(reply));
        });
    });
}

void start_presence_ping(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch) { (void)api_presence_ping(*ctx.api, "windows"); });
}

void start_notification_poll(const AppContext& ctx) {
    start_load(ctx, [](AppContext ctx, Epoch epoch) {
        const std::int64_t since = last_notification_id(*ctx.api);
        if (!api_poll_notifications(*ctx.api, since, 50)) {
            return;
        }
        post_result(std::move(epoch), [ctx = std::move(ctx)](MainWindow&) {
            start_notification_list_load(ctx);
            start_unread_count_load(ctx);
        });
    });
}

void start_signed_in_loads(const AppContext& ctx) {
    start_portal_info_load(ctx);
    start_ticket_list_load(ctx);
    start_unread_count_load(ctx);
    start_profile_load(ctx);
    start_files_load(ctx);
    start_categories_load(ctx);
    start_watchers_load(ctx);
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
    start_worker([ctx, epoch = current_epoch(window), ids = std::move(ids)]() mutable {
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

void apply_watcher_picker_list(MainWindow& window, const AppContext& ctx) {
    const std::string filter = text::to_lower(to_std(window.watcher_filter()));
    std::vector<WatcherPickerRowData> rows;
    with_state(ctx, [&](AppState& state) {
        for (const UserDto& user : state.watcher_candidates) {
            if (!filter.empty() && !contains(text::to_lower(watcher_name(user)), filter) &&
                !contains(text::to_lower(user.username), filter)) {
                continue;
            }
            rows.push_back(watcher_picker_row(user, state.selected_watcher_ids));
        }
    });
    window.set_watcher_candidate_rows(std::move(rows));
}

void apply_chosen_watchers(MainWindow& window, const AppContext& ctx) {
    std::vector<std::pair<std::string, WatcherRowData>> chosen;
    with_state(ctx, [&](AppState& state) {
        for (const UserDto& user : state.watcher_candidates) {
            if (state.selected_watcher_ids.contains(user.id)) {
                chosen.emplace_back(watcher_name(user), watcher_row(user));
            }
        }
    });
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WatcherRowData> rows;
    rows.reserve(chosen.size());
    for (auto& entry : chosen) {
        rows.push_back(std::move(entry.second));
    }
    window.set_chosen_watcher_rows(std::move(rows));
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

void on_leave_settings(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window) {
        return;
    }
    if (window->signed_in()) {
        window->set_current_page(1);
        start_ticket_list_load(ctx);
        start_unread_count_load(ctx);
    } else {
        window->set_current_page(0);
        window->set_auth_mode(0);
    }
}

}  // namespace vozor::workflows
