#include "workflows/new_ticket.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/endpoints.h"
#include "core/format.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/text.h"
#include "workflows/attachment_intake.h"
#include "workflows/rows.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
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

}  // namespace

void start_watchers_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return api_list_watchers(api); },
        [ctx](MainWindow& w, ApiResult<std::vector<UserDto>> users) {
            finish_watchers_load(w, ctx, std::move(users));
        });
}

void start_categories_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_list_categories(api)); },
        [ctx](MainWindow& w, std::optional<std::vector<CategoryDto>> categories) {
            finish_categories(w, ctx, std::move(categories));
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

void register_new_ticket_handlers(AppContext& ctx) {
    register_attachment_handlers(ctx);
}

}  // namespace vozor::workflows
