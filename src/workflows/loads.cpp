/*
 * Starts the background requests that a signed-in window needs and stores the portal's answer
 * about itself. The attachment limits go into the shared state, where they replace the earlier
 * policy, while the organization's name goes straight to the window.
 */
#include "workflows/loads.h"

#include <optional>
#include <utility>

#include "api/endpoints.h"
#include "core/state.h"
#include "core/text.h"
#include "workflows/account.h"
#include "workflows/files.h"
#include "workflows/new_ticket.h"
#include "workflows/ticket_list.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

void finish_portal_info(MainWindow& window, const AppContext& ctx, std::optional<PortalInfo> info) {
    // A failed request changes nothing, so the limits and name from before remain in force.
    if (!info) {
        return;
    }
    AttachmentPolicy policy = attachment_limits(*info);
    // A missing or blank name keeps the one on show, but the limits are still replaced.
    if (info->organization_name && !text::is_blank(*info->organization_name)) {
        window.set_organization_name(to_qt(*info->organization_name));
    }
    with_state(ctx, [&](AppState& state) { state.attachment_policy = std::move(policy); });
}

}  // namespace

void start_portal_info_load(const AppContext& ctx) {
    run_portal_load(
        ctx, [](ApiClient& api) { return value_of(api_portal_info(api)); },
        [ctx](MainWindow& w, std::optional<PortalInfo> info) {
            finish_portal_info(w, ctx, std::move(info));
        });
}

void start_presence_ping(const AppContext& ctx) {
    // The result is reduced to a flag that the empty completion ignores.
    run_portal_load(
        ctx, [](ApiClient& api) { return api_presence_ping(api, "windows").has_value(); },
        [](MainWindow&, bool) {});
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

}  // namespace vozor::workflows
