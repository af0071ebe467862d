// Row records built from portal records: fallbacks, cuts, status classes and
// ids that do not fit 32 bits.

#include <gtest/gtest.h>

#include <QVariant>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workflows/row_builders.h"

namespace vozor::workflows {
namespace {

// Fills portal records by hand, turns them into row structs and compares the result with a fully
// spelled-out expected row. Ticket cases run through one parameterized test that picks the summary
// text with ticket_summary_source and hands it to ticket_row; the other tests call their builder
// directly. The helpers leave optional fields unset unless a case sets them, so the fallback texts
// show up in the rows. No window or portal is created here.
UserDto user(std::int64_t id, std::string username, std::optional<std::string> display_name = {},
             std::optional<std::string> email = {}) {
    UserDto u;
    u.id = id;
    u.username = std::move(username);
    u.display_name = std::move(display_name);
    u.email = std::move(email);
    return u;
}

// Counts pieces, not bytes: 29 Cyrillic letters take 58 bytes in UTF-8, so the cut cases tell
// counting by character from counting by byte.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

struct TicketCase {
    const char* name;
    TicketSummary ticket;
    // Descriptions by ticket id, given to ticket_summary_source next to the ticket itself.
    std::map<std::int64_t, std::string> cache;
    TicketRowData expected;

    // GoogleTest finds this friend by argument lookup and prints the case name; otherwise a
    // failure would show the struct as raw bytes.
    friend void PrintTo(const TicketCase& c, std::ostream* os) { *os << c.name; }
};

// Description, dates and assignee stay unset here, which the fallback cases rely on.
TicketSummary summary(std::int64_t id, std::string subject, std::string status) {
    TicketSummary t;
    t.id = id;
    t.subject = std::move(subject);
    t.status = std::move(status);
    t.priority = "Нормальный";
    return t;
}

std::vector<TicketCase> ticket_cases() {
    std::vector<TicketCase> cases;
    {
        // An unset description reads as still loading, while a description of blanks, in a later
        // case, reads "Без описания". The 1 after the id is the status class.
        TicketCase c{"nothing optional", summary(12, "Принтер", "Новая"), {}, {}};
        c.expected = {"Не назначен",
                      "",
                      "Не установлен",
                      "Новая",
                      "Принтер",
                      "Описание загружается...",
                      12,
                      1,
                      false};
        cases.push_back(c);
    }
    {
        // Both texts are present, and the cached one under the ticket's own id 3 has to win.
        TicketCase c{"cache wins over the list's description",
                     summary(3, "Сеть", "В работе"),
                     {{3, "из кэша"}},
                     {}};
        c.ticket.description = "из списка";
        // The seconds are dropped and the day comes first. The due date below has no time, so its
        // text has none either.
        c.ticket.created_at = "2026-03-01T10:20:00";
        c.ticket.due_at = "2026-03-05";
        c.ticket.assignee = user(9, "petrov", "Пётр Петров");
        c.ticket.has_unread = true;
        c.expected = {
            "Пётр Петров", "01.03.2026 10:20", "05.03.2026", "В работе", "Сеть", "из кэша", 3, 2,
            true};
        cases.push_back(c);
    }
    {
        TicketCase c{
            "blank description and nameless assignee", summary(4, "x", "Отклонена"), {}, {}};
        // Blanks and line breaks count as a description that is known to be empty. The assignee
        // exists, but without a usable name the row reads as unassigned.
        c.ticket.description = " \r\n ";
        c.ticket.assignee = user(5, "  ", "", "");
        c.expected = {"Не назначен", "", "Не установлен", "Отклонена", "x", "Без описания", 4, 0,
                      false};
        cases.push_back(c);
    }
    {
        // Each field is one character or more over its limit: 29 letters become 25 plus three
        // dots, 45 become 31 plus dots, 19 become 15 plus dots. The made-up status falls into
        // class 0.
        TicketCase c{"cuts: subject 29, description 45, status 19",
                     summary(5, repeat("я", 29), repeat("ж", 19)),
                     {},
                     {}};
        c.ticket.description = repeat("д", 45);
        c.expected = {"Не назначен",
                      "",
                      "Не установлен",
                      QString::fromStdString(repeat("ж", 15) + "..."),
                      QString::fromStdString(repeat("я", 25) + "..."),
                      QString::fromStdString(repeat("д", 31) + "..."),
                      5,
                      0,
                      false};
        cases.push_back(c);
    }
    {
        // The other side of the subject's limit: 28 characters stay, 29 are cut.
        TicketCase c{"subject of exactly 28 stays whole",
                     summary(6, repeat("s", 28), "Ожидает ответа"),
                     {},
                     {}};
        c.expected = {"Не назначен",
                      "",
                      "Не установлен",
                      "Ожидает ответа",
                      QString(28, QChar('s')),
                      "Описание загружается...",
                      6,
                      3,
                      false};
        cases.push_back(c);
    }
    {
        // Squeezed into 32 bits, 5000000000 would come out as 705032704.
        TicketCase c{"id above 2^31", summary(5'000'000'000, "big", "Новый ответ"), {}, {}};
        c.expected = {"Не назначен", "",    "Не установлен",
                      "Новый ответ", "big", "Описание загружается...",
                      5'000'000'000, 1,     false};
        cases.push_back(c);
    }
    return cases;
}

class TicketRows : public ::testing::TestWithParam<TicketCase> {};

TEST_P(TicketRows, Build) {
    const TicketCase& c = GetParam();
    const TicketRowData row =
        ticket_row(c.ticket, ticket_summary_source(c.ticket, c.cache), DateTimeFormat());
    EXPECT_EQ(row, c.expected) << row.summary.toStdString() << " | " << row.status.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, TicketRows, ::testing::ValuesIn(ticket_cases()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "id
                             // above 2^31" becomes "id_above_2_31". Names must still differ after
                             // this replacement.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // std::isalnum is undefined for negative values, hence the cast.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(DescriptionPreview, OneLineWithSingleBlanks) {
    EXPECT_EQ(description_preview(std::string("  первая\r\nвторая  \t третья ")),
              "первая вторая третья");
    EXPECT_EQ(description_preview(std::nullopt), "Без описания");
    EXPECT_EQ(description_preview(repeat("ы", 44)), repeat("ы", 44));
    // The cut text is 43 letters and a one-character ellipsis, 44 in total, so the longest uncut
    // length is never exceeded.
    EXPECT_EQ(description_preview(repeat("ы", 45)), repeat("ы", 43) + "…");
}

TEST(TicketSearchText, SubjectDescriptionAndCommentsLowerCased) {
    TicketDetail detail;
    detail.subject = "Принтер";
    detail.description = "  ";
    CommentDto first;
    first.body = "Замена\nКАРТРИДЖА";
    CommentDto blank;
    blank.body = " ";
    detail.comments = {first, blank};
    // The blank description and blank comment add no text and no extra space; the line break
    // inside the first comment becomes one space.
    EXPECT_EQ(ticket_search_text(detail), "принтер замена картриджа");
}

TEST(RowRecords, IdsAbove32BitsReachQmlWhole) {
    const qint64 big = 6'000'000'001;
    NotificationDto notification;
    notification.id = big;
    notification.ticket_id = big + 1;
    const NotificationRowData row = notification_row(notification);
    const auto roles = NotificationRowData::role_names();
    // Reads by role, through a QVariant, so a narrowing there would show as well as one in the
    // struct.
    EXPECT_EQ(row.role_value(roles.key("id")).toLongLong(), big);
    EXPECT_EQ(row.role_value(roles.key("ticket_id")).toLongLong(), big + 1);
}

TEST(RowRecords, CommentAttachmentAndFileFallbacks) {
    CommentDto comment;
    comment.id = 8;
    comment.body = "  как есть \n";
    // The body keeps its blanks and line break, unlike the description preview. A missing author
    // and date give empty strings.
    EXPECT_EQ(comment_row(comment), (CommentRowData{"", "  как есть \n", "", 8, false}));
    comment.author = user(2, "ivanov", "Иван");
    comment.created_at = "2026-01-02 03:04:05";
    EXPECT_EQ(comment_row(comment),
              (CommentRowData{"Иван", "  как есть \n", "02.01.2026 03:04", 8, false}));

    AttachmentDto attachment;
    attachment.id = 11;
    attachment.file_name = "a.pdf";
    EXPECT_EQ(attachment_row(attachment), (AttachmentRowData{"a.pdf", "0 Б", 11}));
    attachment.size = 2048;
    EXPECT_EQ(attachment_row(attachment), (AttachmentRowData{"a.pdf", "2.0 КБ", 11}));

    FileResourceDto file;
    file.id = 4;
    file.title = "Инструкция";
    file.file_name = "manual.pdf";
    EXPECT_EQ(file_row(file), (FileRowData{"", "manual.pdf", "0 Б", "Инструкция", 4}));

    // The row stores unread, the reverse of is_read, and an unset ticket id becomes 0.
    NotificationDto notification;
    notification.id = 1;
    notification.is_read = true;
    EXPECT_EQ(notification_row(notification), (NotificationRowData{"", "", "", "", 1, 0, false}));
}

TEST(RowRecords, PendingFilesAreNumberedByPosition) {
    const std::vector<PendingAttachment> pending = {
        {"a.png", "/tmp/a.png", 10}, {"b.png", "/tmp/b.png", 0}, {"c.png", "/tmp/c.png", 1024}};
    // The last field is the position in the vector, from 0. Sizes under 1024 are shown in whole
    // bytes, 1024 as "1.0 КБ".
    const std::vector<AttachmentRowData> expected = {
        {"a.png", "10 Б", 0}, {"b.png", "0 Б", 1}, {"c.png", "1.0 КБ", 2}};
    EXPECT_EQ(pending_attachment_rows(pending), expected);
}

TEST(RowRecords, WatcherNamesFallBackToTheLogin) {
    // Only id 2 is in the set, so the first row is ticked and the second is not.
    const std::set<std::int64_t> selected = {2};
    EXPECT_EQ(watcher_picker_row(user(2, "sidorov", " "), selected),
              (WatcherPickerRowData{"sidorov", 2, true}));
    EXPECT_EQ(watcher_picker_row(user(3, "kozlov", "Козлов"), selected),
              (WatcherPickerRowData{"Козлов", 3, false}));
    EXPECT_EQ(watcher_row(user(7'000'000'000, "big", "Big")),
              (WatcherRowData{"Big", 7'000'000'000}));
}

}  // namespace
}  // namespace vozor::workflows
