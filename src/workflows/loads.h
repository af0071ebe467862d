#pragma once

// The loads of the signed-in window that belong to no page: the portal's
// limits, the presence ping, and the loads that follow a sign-in. UI thread;
// each starts one worker and returns. Loads never open the message dialog; a
// result of an earlier sign-in, or one that arrives after a sign-out, is
// dropped.

#include "shell/app_context.h"

namespace vozor::workflows {

void start_portal_info_load(const AppContext& ctx);
// Nothing comes back.
void start_presence_ping(const AppContext& ctx);

// The seven loads that follow a sign-in, in their order: portal limits, ticket
// list, unread count, profile, files, categories, watchers.
void start_signed_in_loads(const AppContext& ctx);

}  // namespace vozor::workflows
