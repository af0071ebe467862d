#pragma once

// The profile page, the notifications page and the unread count. UI thread.

#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor::workflows {

void register_account_handlers(AppContext& ctx);

void start_profile_load(const AppContext& ctx);
// One profile load that updates only the Telegram status, so typed edits stay.
void start_telegram_status_load(const AppContext& ctx);
void start_unread_count_load(const AppContext& ctx);
void start_notification_list_load(const AppContext& ctx);
// The poll timer's request; after a successful answer it reloads the
// notification list and the unread count.
void start_notification_poll(const AppContext& ctx);

}  // namespace vozor::workflows
