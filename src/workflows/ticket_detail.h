#pragma once

// The ticket page: opening a ticket (from the list or a notification), its
// reload after a comment, sending a comment with its pending files, and
// downloading a ticket attachment. UI thread.
//
// Only the latest open request of a window is shown, and only when the user
// is still on the page the request was started from; a reply for an earlier
// request or another sign-in changes no page. A reload of the ticket that is
// shown keeps the comment being written and its files.
//
// Each ticket sends one comment at a time. A sent comment changes the editor
// and the pending files only while they still hold the draft it came from,
// and its reload refreshes page 7 only while that shows the same ticket: it
// never moves the user and never outruns an open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "records/ticket.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "workflows/attachment_intake.h"

namespace vozor {
struct ApiClient;
}

namespace vozor::workflows {

void register_ticket_detail_handlers(AppContext& ctx);

// What the detail worker hands back: the ticket or the failure's text, the id
// asked for, and whether notifications about it were marked read.
struct TicketDetailLoad {
    std::optional<TicketDetail> detail;
    std::string error;
    std::int64_t ticket_id = 0;
    bool marked_read = false;
};

// Worker thread. Marks the unread notifications about `ticket_id` among the
// first 200 unread ones as read; true when a mark request went through.
bool mark_ticket_notifications_read(ApiClient& client, std::int64_t ticket_id);

// Worker thread: the ticket, then (when it loaded) the notification marking.
TicketDetailLoad ticket_detail_task(ApiClient& client, std::int64_t ticket_id);

// Fills the ticket page's properties and lists from `detail`.
void apply_ticket_detail(MainWindow& window, const TicketDetail& detail);

// Takes the unread mark off the cached list entries of `ticket_id`.
void clear_ticket_unread_flag(Locked<AppState>& state, std::int64_t ticket_id);

// What the comment worker hands back.
struct CommentSendResult {
    bool created = false;
    std::string error;      // of the comment request
    UploadOutcome uploads;  // of the draft's files, taken when "Отправить" was pressed
};

}  // namespace vozor::workflows
