#include "workflows/account.h"

#include <cstdint>
#include <optional>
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

void start_profile_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_get_profile(api)); },
        [](MainWindow& w, std::optional<ProfileDto> profile) {
            finish_profile_load(w, std::move(profile));
        });
}

void start_unread_count_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_unread_count(api)); },
        [ctx](MainWindow& w, std::optional<std::int64_t> count) {
            finish_unread_count(w, ctx, count);
        });
}

void start_notification_list_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_list_notifications(api, false, 200)); },
        [](MainWindow& w, std::optional<NotificationListResponse> reply) {
            finish_notification_list(w, std::move(reply));
        });
}

void start_notification_poll(const AppContext& ctx) {
    run_portal_load(
        ctx,
        [](ApiClient& api) {
            return api_poll_notifications(api, last_notification_id(api), 50).has_value();
        },
        [ctx](MainWindow&, bool polled) {
            if (polled) {
                start_notification_list_load(ctx);
                start_unread_count_load(ctx);
            }
        });
}

void register_account_handlers(AppContext& ctx) {
    auto& h = ctx.window->handlers;
    h.refresh_notifications.install([ctx] { start_notification_list_load(ctx); });
}

}  // namespace vozor::workflows
