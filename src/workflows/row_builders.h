#pragma once

// The builders of the window's list rows (shell/row_types.h) from portal
// records and the shared state. Pure functions; ids stay 64-bit end to end.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.h"
#include "core/state.h"
#include "records/catalogue.h"
#include "records/notification.h"
#include "records/ticket.h"
#include "records/user.h"
#include "shell/row_types.h"

namespace vozor::workflows {

inline constexpr std::string_view kDescriptionLoading = "Описание загружается...";

// One line of at most 44 characters ("…" as the 44th when cut); "Без описания"
// when nothing but white space is left.
std::string description_preview(const std::optional<std::string>& description);

// Lower-cased subject, description and comment bodies on one line.
std::string ticket_search_text(const TicketDetail& ticket);

// 1 new, 2 in progress, 3 waiting, 0 other; first match wins.
int ticket_status_kind(std::string_view status);

// `summary_source` is the cached one-line description, the preview of the
// list's own description, or kDescriptionLoading. The dates are shown in the
// zone `dates` read.
TicketRowData ticket_row(const TicketSummary& ticket, std::string_view summary_source,
                         const DateTimeFormat& dates);

// The summary source of a ticket of the list.
std::string ticket_summary_source(const TicketSummary& ticket,
                                  const std::map<std::int64_t, std::string>& description_cache);

CommentRowData comment_row(const CommentDto& comment);
AttachmentRowData attachment_row(const AttachmentDto& attachment);
// Ids are the positions in the pending list.
std::vector<AttachmentRowData> pending_attachment_rows(
    const std::vector<PendingAttachment>& pending);

// user_display_name, or the username when that is blank.
std::string watcher_name(const UserDto& user);
WatcherRowData watcher_row(const UserDto& user);
WatcherPickerRowData watcher_picker_row(const UserDto& user,
                                        const std::set<std::int64_t>& selected_ids);

NotificationRowData notification_row(const NotificationDto& notification);
FileRowData file_row(const FileResourceDto& file);

}  // namespace vozor::workflows
