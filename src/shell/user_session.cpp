/*
 * Shows the stored session's user in the window, clears that user out again, and ends a finished
 * session at the portal in the background. Sign-out works on the window, the shared state, the
 * calendar and the tray, taking each lock in its own scope so that the two are never held
 * together. Revoking is a separate call.
 */
#include "shell/user_session.h"

#include <mutex>
#include <utility>

#include "api/api_client.h"
#include "api/endpoints.h"
#include "core/format.h"
#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/tray.h"

namespace vozor {

void show_signed_in_user(MainWindow& window, const ApiClient& api) {
    if (const auto label = signed_in_user_label(window.signed_in(), *api.session)) {
        window.set_signed_in(true);
        window.set_signed_in_user_label(QString::fromStdString(*label));
    }
}

void sign_out_in_window(const AppContext& ctx, MainWindow& window) {
    // Comes before the clearing: bumped last, the old number would still be current while the
    // lists are emptied, and a late result could refill them.
    ctx.flow->generation.fetch_add(1);
    window.reset_user_scoped();
    if (ctx.state) {
        std::lock_guard lock(ctx.state->mutex);
        AppState& state = ctx.state->value;
        // Starts from defaults and takes over only what is moved in below, so a field added to
        // AppState is dropped at sign-out unless it gets its own line here.
        AppState kept;
        // The portal's limits are the portal's, not the user's.
        kept.attachment_policy = std::move(state.attachment_policy);
        // The unsent work stays with its files (pasted screenshots too).
        kept.new_ticket_attachments = std::move(state.new_ticket_attachments);
        kept.comment_attachments = std::move(state.comment_attachments);
        kept.selected_watcher_ids = std::move(state.selected_watcher_ids);
        state = std::move(kept);
    }
    if (ctx.calendar) {
        std::lock_guard lock(ctx.calendar->mutex);
        ctx.calendar->value.selected_day.reset();
    }
    if (Tray* tray = ctx.hooks ? ctx.hooks->tray.data() : nullptr) {
        tray->update_unread(0);
    }
}

void revoke_at_portal_later(const std::shared_ptr<ApiClient>& api, EndedSession ended,
                            std::function<void(bool)> then) {
    // hold_exit() runs on the calling thread, before the worker starts, and the guard lives as
    // long as the closure, so the hold covers `then` too.
    start_worker(Lane::portal, [api, ended = std::move(ended), then = std::move(then),
                                exit_guard = worker_pool().hold_exit()]() mutable {
        const bool revoked = api_revoke_at_portal(*api, std::move(ended)).has_value();
        if (then) {
            then(revoked);
        }
    });
}

}  // namespace vozor
