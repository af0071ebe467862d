#pragma once

// The ticket page: opening a ticket, its comments and attachments. UI thread.

#include "shell/app_context.h"

namespace vozor::workflows {

void register_ticket_detail_handlers(AppContext& ctx);

}  // namespace vozor::workflows
