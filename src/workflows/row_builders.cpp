/*
 * Turns portal records and the list of pending files into the values the window's lists show, with
 * a fixed text, an empty string or zero in place of what a record lacks. A ticket row takes two
 * steps: ticket_summary_source picks the summary text, which the caller then hands to ticket_row.
 * Previews and search text both go through one_line, so line breaks in a description do not reach
 * them. The functions keep no state between calls.
 */
#include "workflows/row_builders.h"

#include <QString>

#include "core/format.h"
#include "core/text.h"

namespace vozor::workflows {
namespace {

// The length is passed along because a string_view need not end in a null byte.
QString qt(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Line breaks become blanks, runs of white space one blank, ends trimmed.
std::string one_line(std::string_view s) {
    std::string out;
    std::string word;
    // The blank is written before a word and only when one is already out, which is why neither
    // end gets one. For "  a \n b" the leading blanks flush an empty word, "a" goes out bare, and
    // "b" follows as " b", giving "a b".
    const auto flush = [&] {
        if (!word.empty()) {
            if (!out.empty()) {
                out += ' ';
            }
            out += word;
            word.clear();
        }
    };
    std::size_t i = 0;
    while (i < s.size()) {
        // One code point at a time, so multi-byte white space is seen whole.
        std::size_t len = 1;
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead >= 0xF0) {
            len = 4;
        } else if (lead >= 0xE0) {
            len = 3;
        } else if (lead >= 0xC0) {
            len = 2;
        }
        // A text cut off inside a character has fewer bytes left than its lead byte announces; the
        // piece then ends where the text does.
        len = std::min(len, s.size() - i);
        const std::string_view piece = s.substr(i, len);
        if (text::is_blank(piece)) {
            flush();
        } else {
            word += piece;
        }
        i += len;
    }
    // The last word has no white space after it to flush it.
    flush();
    return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

std::string description_preview(const std::optional<std::string>& description) {
    std::string line = one_line(description.value_or(std::string{}));
    if (line.empty()) {
        return "Без описания";
    }
    // Counted in code points, so Cyrillic letters of two bytes each count once and are never
    // split. A line of 44 stays whole; one of 45 becomes its first 43 and the ellipsis, 44 again.
    if (text::code_point_count(line) <= 44) {
        return line;
    }
    return std::string(text::first_code_points(line, 43)) + "…";
}

std::string ticket_search_text(const TicketDetail& ticket) {
    std::string joined;
    const auto add = [&](const std::string& part) {
        // Blank parts are skipped so that they leave no doubled separator.
        if (text::is_blank(part)) {
            return;
        }
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += part;
    };
    add(ticket.subject);
    add(ticket.description);
    for (const CommentDto& comment : ticket.comments) {
        add(comment.body);
    }
    // Lower-cased here once; a search has to lower-case its query as well to match.
    return text::to_lower(one_line(joined));
}

// Looks for word stems, so "Новый" and "Новая" both give 1. The order of the tests decides when
// several stems occur: "Новый ответ" is 1 although it also contains the stem for 3.
int ticket_status_kind(std::string_view status) {
    const std::string lower = text::to_lower(status);
    if (contains(lower, "нов")) {
        return 1;
    }
    if (contains(lower, "работ")) {
        return 2;
    }
    if (contains(lower, "ожида") || contains(lower, "ответ")) {
        return 3;
    }
    return 0;
}

std::string ticket_summary_source(const TicketSummary& ticket,
                                  const std::map<std::int64_t, std::string>& description_cache) {
    // The cache wins over the list's own description, even when its entry is empty. The loading
    // text is left for tickets that have neither; a description that is present but blank gives
    // "Без описания" instead.
    if (const auto it = description_cache.find(ticket.id); it != description_cache.end()) {
        return it->second;
    }
    if (ticket.description) {
        return description_preview(ticket.description);
    }
    return std::string(kDescriptionLoading);
}

TicketRowData ticket_row(const TicketSummary& ticket, std::string_view summary_source,
                         const DateTimeFormat& dates) {
    std::string due = dates(ticket.due_at);
    // The fallback is chosen before shortening, on the formatted text, so a date that formats to
    // nothing is covered too.
    if (text::is_blank(due)) {
        due = "Не установлен";
    }
    // A missing assignee and one whose display name is blank end up with the same text.
    std::string assignee = ticket.assignee ? user_display_name(*ticket.assignee) : std::string{};
    if (text::is_blank(assignee)) {
        assignee = "Не назначен";
    }
    TicketRowData row;
    row.assignee = qt(shorten_text(assignee, 18));
    row.created_at = qt(dates(ticket.created_at));
    row.due_at = qt(shorten_text(due, 18));
    row.status = qt(shorten_text(ticket.status, 18));
    row.subject = qt(shorten_text(ticket.subject, 28));
    // Tighter than the 44 of description_preview, so a long preview is cut a second time here.
    row.summary = qt(shorten_text(summary_source, 34));
    row.id = ticket.id;
    // Taken from the full status, not the shortened one, so a stem beyond the cut still counts.
    row.status_kind = ticket_status_kind(ticket.status);
    row.has_unread = ticket.has_unread.value_or(false);
    return row;
}

CommentRowData comment_row(const CommentDto& comment) {
    CommentRowData row;
    row.author = comment.author ? qt(user_display_name(*comment.author)) : QString{};
    row.body = qt(comment.body);
    row.created_at = qt(format_date_time(comment.created_at));
    row.id = comment.id;
    row.highlighted = false;
    return row;
}

AttachmentRowData attachment_row(const AttachmentDto& attachment) {
    // An unknown size is shown as a size of zero.
    return {qt(attachment.file_name), qt(format_file_size(attachment.size.value_or(0))),
            attachment.id};
}

std::vector<AttachmentRowData> pending_attachment_rows(
    const std::vector<PendingAttachment>& pending) {
    std::vector<AttachmentRowData> rows;
    rows.reserve(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // A position is valid only for the list it was built from: once the first of three files
        // is removed, the row with id 2 has to become id 1. The rows must therefore be rebuilt
        // whenever the pending list changes.
        rows.push_back({qt(pending[i].file_name), qt(format_file_size(pending[i].size_bytes)),
                        static_cast<qint64>(i)});
    }
    return rows;
}

std::string watcher_name(const UserDto& user) {
    std::string name = user_display_name(user);
    if (text::is_blank(name)) {
        return user.username;
    }
    return name;
}

WatcherRowData watcher_row(const UserDto& user) {
    return {qt(watcher_name(user)), user.id};
}

WatcherPickerRowData watcher_picker_row(const UserDto& user,
                                        const std::set<std::int64_t>& selected_ids) {
    // The chosen mark is a snapshot of `selected_ids`; a later change of the set needs new rows.
    return {qt(watcher_name(user)), user.id, selected_ids.contains(user.id)};
}

NotificationRowData notification_row(const NotificationDto& notification) {
    NotificationRowData row;
    row.created_at = qt(format_date_time(notification.created_at));
    row.message = qt(notification.message.value_or(std::string{}));
    row.ticket_subject = qt(notification.ticket_subject.value_or(std::string{}));
    row.title = qt(notification.title.value_or(std::string{}));
    row.id = notification.id;
    // Zero stands for a notification without a ticket, so whoever opens a ticket from the row has
    // to check for it.
    row.ticket_id = notification.ticket_id.value_or(0);
    row.unread = !notification.is_read;
    return row;
}

FileRowData file_row(const FileResourceDto& file) {
    FileRowData row;
    row.description = qt(file.description.value_or(std::string{}));
    row.file_name = qt(file.file_name);
    row.size_text = qt(format_file_size(file.size.value_or(0)));
    row.title = qt(file.title);
    row.id = file.id;
    return row;
}

}  // namespace vozor::workflows
