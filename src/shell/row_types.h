#pragma once

// The row types of the window's lists, as the list models hold them. Each
// record names its roles once with VOZOR_ROLES (row_roles.h), in field order
// from Qt::UserRole + 1. The list models match rows by `id`, so ids are unique
// within a list; ids are 64-bit so that portal ids above 2^31 reach QML (as
// numbers) and come back intact.

#include <QString>
#include <QtGlobal>

#include "shell/row_roles.h"

namespace vozor {

// One ticket of the ticket list.
struct TicketRowData {
    QString assignee;     // display name, cut to 18; "Не назначен" when none
    QString created_at;   // formatted creation date, may be empty
    QString due_at;       // formatted due date, cut to 18; "Не установлен" when none
    QString status;       // cut to 18
    QString subject;      // cut to 28
    QString summary;      // one-line description, cut to 34
    qint64 id = 0;        // sent back by open_ticket
    int status_kind = 0;  // 1 new, 2 in progress, 3 waiting, 0 other
    bool has_unread = false;

    bool operator==(const TicketRowData&) const = default;

    VOZOR_ROLES(TicketRowData, assignee, created_at, due_at, status, subject, summary, id,
                status_kind, has_unread)
};

// One comment of the open ticket.
struct CommentRowData {
    QString author;      // empty when the comment has no author
    QString body;        // as received
    QString created_at;  // formatted, may be empty
    qint64 id = 0;
    bool highlighted = false;

    bool operator==(const CommentRowData&) const = default;

    VOZOR_ROLES(CommentRowData, author, body, created_at, id, highlighted)
};

// One file row: a ticket attachment (id = attachment id) or a file waiting to
// be sent (id = its 0-based place in the pending list).
struct AttachmentRowData {
    QString name;
    QString size_text;
    qint64 id = 0;

    bool operator==(const AttachmentRowData&) const = default;

    VOZOR_ROLES(AttachmentRowData, name, size_text, id)
};

// One watcher of a ticket, or one chosen for the new ticket.
struct WatcherRowData {
    QString name;
    qint64 id = 0;  // user id

    bool operator==(const WatcherRowData&) const = default;

    VOZOR_ROLES(WatcherRowData, name, id)
};

// One user offered by the watcher picker.
struct WatcherPickerRowData {
    QString name;
    qint64 id = 0;  // user id, sent back by toggle_watcher
    bool selected = false;

    bool operator==(const WatcherPickerRowData&) const = default;

    VOZOR_ROLES(WatcherPickerRowData, name, id, selected)
};

// One of the 42 day cells of the due-date picker. It has no id: the cells are
// matched by their place.
struct CalendarDayData {
    QString label;  // day number, also for the neighbouring months
    int day = 0;    // 0 for cells of the neighbouring months
    bool enabled = false;
    bool in_month = false;
    bool is_today = false;
    bool selected = false;

    bool operator==(const CalendarDayData&) const = default;

    VOZOR_ROLES(CalendarDayData, label, day, enabled, in_month, is_today, selected)
};

// One notification.
struct NotificationRowData {
    QString created_at;
    QString message;
    QString ticket_subject;
    QString title;
    qint64 id = 0;
    qint64 ticket_id = 0;  // 0 when it names no ticket
    bool unread = false;

    bool operator==(const NotificationRowData&) const = default;

    VOZOR_ROLES(NotificationRowData, created_at, message, ticket_subject, title, id, ticket_id,
                unread)
};

// One file offered by the portal.
struct FileRowData {
    QString description;
    QString file_name;  // sent back by download_file
    QString size_text;
    QString title;
    qint64 id = 0;  // sent back by download_file

    bool operator==(const FileRowData&) const = default;

    VOZOR_ROLES(FileRowData, description, file_name, size_text, title, id)
};

}  // namespace vozor
