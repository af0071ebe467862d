/*
 * Fills the context's load hooks, then has the sign-in, ticket, account and files areas install
 * their own callback handlers. Each hook wraps a start function that needs a context, so that code
 * holding only the hooks can run it with no arguments. If window_on_ui_thread gives no window,
 * neither hooks nor handlers are installed.
 */
#include "workflows/register.h"

#include <memory>
#include <utility>

#include "shell/app_context.h"
#include "workflows/account.h"
#include "workflows/files.h"
#include "workflows/loads.h"
#include "workflows/new_ticket.h"
#include "workflows/signin.h"
#include "workflows/ticket_detail.h"
#include "workflows/ticket_list.h"

namespace vozor {

void register_workflow_handlers(AppContext& ctx) {
    if (!window_on_ui_thread(ctx.window)) {
        return;
    }
    // The hooks live inside the context they are given, so they hold it
    // without its hooks and take those back weakly when they run.
    AppHooks& hooks = *ctx.hooks;
    // The context is copied when the hook is made, so a later change to a member of `ctx` itself
    // does not reach it. A strong pointer to the hooks in that copy would make them own
    // themselves, and they would never be freed.
    const auto hook = [&ctx](void (*start)(const AppContext&)) {
        AppContext base = ctx;
        base.hooks.reset();
        return [base = std::move(base), weak = std::weak_ptr<AppHooks>(ctx.hooks), start] {
            AppContext full = base;
            // The locked pointer keeps the hooks alive until `start` returns; a hook run after
            // they are gone does nothing.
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

    // Each area installs the handlers of its own callbacks.
    workflows::register_signin_handlers(ctx);
    workflows::register_ticket_list_handlers(ctx);
    workflows::register_ticket_detail_handlers(ctx);
    workflows::register_new_ticket_handlers(ctx);
    workflows::register_account_handlers(ctx);
    workflows::register_files_handlers(ctx);
}

}  // namespace vozor
