#pragma once

// Row records of the window's lists. Each record lists its roles in field
// order, starting at Qt::UserRole + 1; ids are 64-bit so that portal ids above
// 2^31 reach QML (as numbers) and come back intact.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QtGlobal>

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

    static QHash<int, QByteArray> role_names() {
        return {{Qt::UserRole + 1, "assignee"},  {Qt::UserRole + 2, "created_at"},
                {Qt::UserRole + 3, "due_at"},    {Qt::UserRole + 4, "status"},
                {Qt::UserRole + 5, "subject"},   {Qt::UserRole + 6, "summary"},
                {Qt::UserRole + 7, "id"},        {Qt::UserRole + 8, "status_kind"},
                {Qt::UserRole + 9, "has_unread"}};
    }
    QVariant role_value(int role) const {
        switch (role - Qt::UserRole) {
            case 1:
                return assignee;
            case 2:
                return created_at;
            case 3:
                return due_at;
            case 4:
                return status;
            case 5:
                return subject;
            case 6:
                return summary;
            case 7:
                return id;
            case 8:
                return status_kind;
            case 9:
                return has_unread;
            default:
                return {};
        }
    }
};

// One comment of the open ticket.
struct CommentRowData {
    QString author;      // empty when the comment has no author
    QString body;        // as received
    QString created_at;  // formatted, may be empty
    qint64 id = 0;
    bool highlighted = false;

    bool operator==(const CommentRowData&) const = default;

    static QHash<int, QByteArray> role_names() {
        return {{Qt::UserRole + 1, "author"},
                {Qt::UserRole + 2, "body"},
                {Qt::UserRole + 3, "created_at"},
                {Qt::UserRole + 4, "id"},
                {Qt::UserRole + 5, "highlighted"}};
    }
    QVariant role_value(int role) const {
        switch (role - Qt::UserRole) {
            case 1:
                return author;
            case 2:
                return body;
            case 3:
                return created_at;
            case 4:
                return id;
            case 5:
                return highlighted;
            default:
                return {};
        }
    }
};

// One file row: a ticket attachment (id = attachment id) or a file waiting to
// be sent (id = its 0-based place in the pending list).
struct AttachmentRowData {
    QString name;
    QString size_text;
    qint64 id = 0;

    bool operator==(const AttachmentRowData&) const = default;

    static QHash<int, QByteArray> role_names() {
        return {
            {Qt::UserRole + 1, "name"}, {Qt::UserRole + 2, "size_text"}, {Qt::UserRole + 3, "id"}};
    }
    QVariant role_value(int role) const {
        switch (role - Qt::UserRole) {
            case 1:
                return name;
            case 2:
                return size_text;
            case 3:
                return id;
            default:
                return {};
        }
    }
};

// One watcher of a ticket, or one chosen for the new ticket.
struct WatcherRowData {
    QString name;
    qint64 id = 0;  // user id

    bool operator==(const WatcherRowData&) const = default;

    static QHash<int, QByteArray> role_names() {
        return {{Qt::UserRole + 1, "name"}, {Qt::UserRole + 2, "id"}};
    }
    QVariant role_value(int role) const {
        switch (role - Qt::UserRole) {
            case 1:
                return name;
            case 2:
                return id;
            default:
                return {};
        }
    }
};

// One user offered by the watcher picker.
struct WatcherPickerRowData {
    QString name;
    qint64 id = 0;  // user id, sent back by toggle_watcher
    bool selected = false;

    bool operator==(const WatcherPickerRowData&) const = default;

    static QHash<int, QByteArray> role_names() {
        return {
            {Qt::UserRole + 1, "name"}, {Qt::UserRole + 2, "id"}, {Qt::UserRole + 3, "selected"}};
    }
    QVariant role_value(int role) const {
        switch (role - Qt::UserRole) {
            case 1:
                return name;
            case 2:
                return id;
            case 3:
                return selected;
            default:
                return {};
        }
    }
};

// One of the 42 day cells of the due-date picker.
struct CalendarDayData {
    QString label;  // day number, also for the neighbouring months
    int day = 0;    // 0 for cells of the neighbouring months
    bool enabled = false;
    bool in_month = false;
    bool is_today = false;
    bool selected = false;

    bool operator==(const CalendarDayData&) const = default;

    static QHash<int, QByteArray> role_names() {
        return {{Qt::UserRole + 1, "label"},    {Qt::UserRole + 2, "day"},
                {Qt::UserRole + 3, "enabled"},  {Qt::UserRole + 4, "in_month"},
                {Qt::UserRole + 5, "is_today"}, {Qt::UserRole + 6, "selected"}};
    }
    QVariant role_value(int role) const {
        switch (role - Qt::UserRole) {
            case 1:
                return label;
            case 2:
                return day;
            case 3:
                return enabled;
            case 4:
                return in_month;
            case 5:
                return is_today;
            case 6:
                return selected;
            default:
                return {};
        }
    }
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

    static QHash<int, QByteArray> role_names() {
        return {{Qt::UserRole + 1, "created_at"},
                {Qt::UserRole + 2, "message"},
                {Qt::UserRole + 3, "ticket_subject"},
                {Qt::UserRole + 4, "title"},
                {Qt::UserRole + 5, "id"},
                {Qt::UserRole + 6, "ticket_id"},
                {Qt::UserRole + 7, "unread"}};
    }
    QVariant role_value(int role) const {
        switch (role - Qt::UserRole) {
            case 1:
                return created_at;
            case 2:
                return message;
            case 3:
                return ticket_subject;
            case 4:
                return title;
            case 5:
                return id;
            case 6:
                return ticket_id;
            case 7:
                return unread;
            default:
                return {};
        }
    }
};

// One file offered by the portal.
struct FileRowData {
    QString description;
    QString file_name;  // sent back by download_file
    QString size_text;
    QString title;
    qint64 id = 0;  // sent back by download_file

    bool operator==(const FileRowData&) const = default;

    static QHash<int, QByteArray> role_names() {
        return {{Qt::UserRole + 1, "description"},
                {Qt::UserRole + 2, "file_name"},
                {Qt::UserRole + 3, "size_text"},
                {Qt::UserRole + 4, "title"},
                {Qt::UserRole + 5, "id"}};
    }
    QVariant role_value(int role) const {
        switch (role - Qt::UserRole) {
            case 1:
                return description;
            case 2:
                return file_name;
            case 3:
                return size_text;
            case 4:
                return title;
            case 5:
                return id;
            default:
                return {};
        }
    }
};

}  // namespace vozor
