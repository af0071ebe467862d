#include "workflows/register.h"

#include <memory>
#include <utility>

#include "shell/app_context.h"
#include "workflows/loads.h"
#include "workflows/signin.h"

namespace vozor {

void register_workflow_handlers(AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window) {
        return;
    }
    // The hooks live inside the context they are given, so they hold it
    // without its hooks and take those back weakly when they run.
    AppHooks& hooks = *ctx.hooks;
    const auto hook = [&ctx](void (*start)(const AppContext&)) {
        AppContext base = ctx;
        base.hooks.reset();
        return [base = std::move(base), weak = std::weak_ptr<AppHooks>(ctx.hooks), start] {
            AppContext full = base;
            full.hooks = weak.lock();
            if (full.hooks) {
                start(full);
            }
        };
    };
    hooks.start_ticket_list_load = hook(&workflows::start_ticket_list_load);
    hooks.start_unread_count_load = hook(&workflows::start_unread_count_load);
    hooks.start_notification_list_load = hook(&workflows::start_notification_list_load);
    hooks.start_portal_info_load = hook(&workflows::start_portal_info_load);
    hooks.start_profile_load = hook(&workflows::start_profile_load);
    hooks.start_files_load = hook(&workflows::start_files_load);
    hooks.start_categories_load = hook(&workflows::start_categories_load);
    hooks.start_watchers_load = hook(&workflows::start_watchers_load);
    hooks.start_presence_ping = hook(&workflows::start_presence_ping);
    hooks.start_notification_poll = hook(&workflows::start_notification_poll);

    auto& h = window->handlers;
    h.sign_in.install([ctx] { workflows::on_sign_in(ctx); });
    h.register_account.install([ctx] { workflows::on_register_account(ctx); });
    h.send_password_recovery.install([ctx] { workflows::on_send_password_recovery(ctx); });
    h.sign_out.install([ctx] { workflows::on_sign_out(ctx); });
    h.leave_settings.install([ctx] { workflows::on_leave_settings(ctx); });
    h.ticket_search_changed.install(
        [ctx](const QString&) { workflows::on_ticket_search_changed(ctx); });
    h.hide_closed_toggled.install(
        [ctx](bool hide) { workflows::on_hide_closed_toggled(ctx, hide); });
}

}  // namespace vozor
