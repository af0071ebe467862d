// The due-date picker and the reading of the form's due date.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "new_ticket_fixture.h"
#include "shell/user_session.h"
#include "workflows/due_date.h"

namespace vozor::newticket_test {
namespace {

using workflows::calendar_view;
using workflows::validate_due_date;

// The tests below act on the window as the form would and read the result from its properties and
// from the day-cell model. Their expected values hold only while the fixture's clock stands at 1
// February 2026, later than 11:00.
class DueDate : public NewTicketFixture {
protected:
    std::vector<QString> labels(bool in_month) {
        std::vector<QString> out;
        for (const auto& cell : window.calendar_day_cells_model().rows()) {
            if (cell.in_month == in_month) {
                out.push_back(cell.label);
            }
        }
        return out;
    }

    // Returns a list, not one day, so a comparison fails both when the highlight is missing and
    // when more than one cell carries it. It sees just the month now shown.
    std::vector<int> selected_days() {
        std::vector<int> out;
        for (const auto& cell : window.calendar_day_cells_model().rows()) {
            if (cell.selected) {
                out.push_back(cell.day);
            }
        }
        return out;
    }

    // The form is filled before the picker opens because opening reads its preset from these
    // fields. Leaving out the time writes an empty one, which clears whatever an earlier call in
    // the same test left there.
    void open_with(const QString& date, const QString& time = {}) {
        window.set_due_date(date);
        window.set_due_time(time);
        window.open_due_date_picker();
    }
};

TEST(Calendar, MonthsStartOnMondayInFortyTwoCells) {
    struct Case {
        int year;
        unsigned month;
        std::vector<QString> leading;
        int days;
        int trailing;
        QString title;
    };
    // In each case leading, month and trailing cells add up to 42. 1 February 2026 is a Sunday, so
    // six January days come first, then 28 days, and 42 - 6 - 28 leaves 8. June 2026 starts on a
    // Monday and has no leading cells, which pushes all 12 spare cells to the end.
    const std::vector<Case> cases = {
        {2026, 2, {"26", "27", "28", "29", "30", "31"}, 28, 8, QStringLiteral("Февраль 2026")},
        {2026, 6, {}, 30, 12, QStringLiteral("Июнь 2026")},
        {2028, 2, {"31"}, 29, 12, QStringLiteral("Февраль 2028")},
        {2026, 1, {"29", "30", "31"}, 31, 8, QStringLiteral("Январь 2026")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // No day is selected and today lies far outside the tested months, so the grid depends on
        // the year and month alone.
        const auto view =
            calendar_view(CalendarState{c.year, c.month, std::nullopt}, CalendarDate{2000, 1, 1});
        // Stops here on a wrong size, since the last check calls back(), which needs a non-empty
        // list.
        ASSERT_EQ(view.cells.size(), 42u);
        EXPECT_EQ(view.title, c.title);
        std::vector<QString> leading;
        // Also tells the two kinds of outside cell apart: while it is still 0 an outside cell is
        // leading, and after the first day of the month it is trailing.
        int days = 0;
        int trailing = 0;
        for (const CalendarDayData& cell : view.cells) {
            if (cell.in_month) {
                ++days;
                EXPECT_EQ(cell.label, QString::number(cell.day));
                EXPECT_TRUE(cell.enabled);
            } else {
                // Neighbouring cells keep a visible label but carry day 0, so code that looks at
                // the day number can't take them for a day of this month.
                EXPECT_EQ(cell.day, 0);
                EXPECT_FALSE(cell.enabled || cell.is_today || cell.selected);
                (days == 0 ? leading.push_back(cell.label) : void(++trailing));
            }
        }
        EXPECT_EQ(leading, c.leading);
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(trailing, c.trailing);
        // Trailing cells count up from 1, so the last label equals their number: 8 cells end in
        // "8".
        EXPECT_EQ(view.cells.back().label, QString::number(c.trailing));
    }
}

TEST(ValidateDueDate, ReadsLocalTimeAcrossClockChanges) {
    struct Case {
        const char* zone;
        std::string date;
        std::string time;
        std::string expected;  // "" for none
    };
    // A blank date means no due date, even beside the unreadable time 25:99, and a blank time
    // means midnight. In Berlin 02:30 on 29 March is skipped by the clock change and moves on to
    // 03:30+02:00. On 25 October 02:30 happens twice and the first, still at +02:00, is taken;
    // 03:30 comes after the change and has +01:00.
    const std::vector<Case> cases = {
        {"Europe/Moscow", "14.02.2026", "15:30", "2026-02-14T15:30:00+03:00"},
        {"Europe/Moscow", " 2026-02-14 ", "15:30:45", "2026-02-14T15:30:45+03:00"},
        {"Europe/Moscow", "14.02.2026", "", "2026-02-14T00:00:00+03:00"},
        {"Europe/Moscow", "  ", "25:99", ""},
        {"Europe/Berlin", "29.03.2026", "02:30", "2026-03-29T03:30:00+02:00"},
        {"Europe/Berlin", "25.10.2026", "02:30", "2026-10-25T02:30:00+02:00"},
        {"Europe/Berlin", "25.10.2026", "03:30", "2026-10-25T03:30:00+01:00"},
        {"America/New_York", "14.02.2026", "09:05", "2026-02-14T09:05:00-05:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date + " " + c.time);
        // Must come before local_time and the validation, which both depend on the process's time
        // zone.
        set_time_zone(c.zone);
        const auto now = local_time(2026, 2, 1, 12, 0);
        const auto result = validate_due_date(c.date, c.time, now);
        ASSERT_TRUE(result) << result.error();
        // The result has two layers: failure with an error text, or success with an optional
        // string. value_or turns a successful "no due date" into the empty string used in the
        // table.
        EXPECT_EQ(result->value_or(""), c.expected);
    }
    ::unsetenv("TZ");
    // Makes the C library reread TZ after its removal, so the last case's zone doesn't carry over
    // into later tests.
    tzset();
}

TEST(ValidateDueDate, RefusesUnreadableAndPastValues) {
    set_time_zone("Europe/Moscow");
    const auto now = local_time(2026, 2, 1, 12, 0);
    struct Case {
        std::string date;
        std::string time;
        std::string error;
    };
    // 2026 is not a leap year, so 29 February is refused as firmly as 32 January. Hours end at 23,
    // and the last row is a readable value just one minute before now.
    const std::vector<Case> cases = {
        {"32.01.2026", "10:00", "Некорректная дата."},
        {"29.02.2026", "10:00", "Некорректная дата."},
        {"14/02/2026", "10:00", "Некорректная дата."},
        {"14.02.2026", "24:00", "Некорректное время."},
        {"14.02.2026", "10.30", "Некорректное время."},
        {"01.02.2026", "11:59", "Срок не может быть в прошлом."},
    };
    for (const Case& c : cases) {
        const auto result = validate_due_date(c.date, c.time, now);
        ASSERT_FALSE(result) << c.date << " " << c.time;
        EXPECT_EQ(result.error(), c.error) << c.date << " " << c.time;
    }
    // Now is 12:00:00.300 here, so 12:00 is already 300 ms old and must still pass: a due date in
    // the current second doesn't count as past.
    EXPECT_TRUE(validate_due_date("01.02.2026", "12:00", now + std::chrono::milliseconds(300)));
    ::unsetenv("TZ");
    tzset();
}

TEST_F(DueDate, OpeningPresetsTheMonthDayAndTime) {
    open_with({});
    EXPECT_TRUE(window.due_date_picker_open());
    EXPECT_EQ(window.calendar_title(), QStringLiteral("Февраль 2026"));
    EXPECT_EQ(window.calendar_selected_date(), QString());
    for (const auto& cell : window.calendar_day_cells_model().rows()) {
        // Holds for neighbouring cells too: the trailing cell labelled "1" has day 0 and must not
        // be marked as today.
        EXPECT_EQ(cell.is_today, cell.day == 1) << cell.day;
    }

    struct Case {
        QString time;
        int hour;
        int minute_index;
    };
    // Index n stands for minute 5n, and the minute goes to the nearest step: 2 gives index 0, 3
    // gives index 1. 58 would round to 60, but the index stops at 11 and the hour stays 10. An
    // empty or unreadable time gives 00:00.
    const std::vector<Case> cases = {{"10:58", 10, 11},    {"10:02", 10, 0}, {"10:03", 10, 1},
                                     {"23:57:30", 23, 11}, {"", 0, 0},       {"полдень", 0, 0}};
    for (const Case& c : cases) {
        open_with(QStringLiteral("2026-03-15"), c.time);
        EXPECT_EQ(window.due_hour_index(), c.hour) << c.time.toStdString();
        EXPECT_EQ(window.due_minute_index(), c.minute_index) << c.time.toStdString();
    }
    EXPECT_EQ(window.calendar_title(), QStringLiteral("Март 2026"));
    EXPECT_EQ(window.calendar_selected_date(), QStringLiteral("15.03.2026"));
    EXPECT_EQ(selected_days(), std::vector<int>{15});
}

TEST_F(DueDate, APickStaysWhileOtherMonthsAreShown) {
    open_with(QStringLiteral("15.12.2026"));
    // Only this pick counts; the two after it are out of range and must leave the 20th selected.
    window.calendar_pick_day(20);
    window.calendar_pick_day(0);   // a neighbouring month's cell
    window.calendar_pick_day(32);  // no such day
    EXPECT_EQ(window.calendar_selected_date(), QStringLiteral("20.12.2026"));
    window.calendar_next_month();
    EXPECT_EQ(window.calendar_title(), QStringLiteral("Январь 2027"));
    EXPECT_EQ(window.calendar_selected_date(), QStringLiteral("20.12.2026"));
    // The selection belongs to December 2026, so the 20th of January isn't highlighted although
    // the day number matches.
    EXPECT_TRUE(selected_days().empty());
    // Two steps back from January 2027 cross the year boundary again and end in November, on the
    // other side of the picked month.
    window.calendar_previous_month();
    window.calendar_previous_month();
    EXPECT_EQ(window.calendar_title(), QStringLiteral("Ноябрь 2026"));
    EXPECT_TRUE(selected_days().empty());
    window.calendar_next_month();
    EXPECT_EQ(selected_days(), std::vector<int>{20});
    EXPECT_EQ(window.due_date(), QStringLiteral("15.12.2026"));  // picking is not applying

    window.cancel_due_date();
    EXPECT_FALSE(window.due_date_picker_open());
    // Cancelling just closes the picker and leaves the pick in the shared calendar state. Sign-out
    // is what clears it, so it doesn't pass to the next user.
    EXPECT_TRUE(snapshot(*ctx.calendar).selected_day);
    sign_out_in_window(ctx, window);
    EXPECT_FALSE(snapshot(*ctx.calendar).selected_day);
}

TEST_F(DueDate, ApplyWritesTheFormOrKeepsThePickerOpen) {
    open_with(QStringLiteral("14.02.2026"));
    window.set_due_hour_index(15);
    window.set_due_minute_index(6);
    window.apply_due_date();
    EXPECT_FALSE(window.due_date_picker_open());
    EXPECT_EQ(window.due_date(), QStringLiteral("14.02.2026"));
    EXPECT_EQ(window.due_time(), QStringLiteral("15:30"));
    EXPECT_EQ(window.due_date_label(), QStringLiteral("14.02.2026 - 15:30"));

    open_with(QStringLiteral("14.02.2026"));
    // Out-of-range indexes are clamped, not refused: 99 becomes 23 and -4 becomes 0, hence 23:00.
    window.set_due_hour_index(99);
    window.set_due_minute_index(-4);
    window.apply_due_date();
    EXPECT_EQ(window.due_time(), QStringLiteral("23:00"));

    // 11:00 on the current day is in the past, so apply must fail, keep the picker open and leave
    // the label as it was.
    open_with(QStringLiteral("01.02.2026"));
    window.set_due_hour_index(11);
    window.apply_due_date();
    EXPECT_EQ(dialog(), QStringLiteral("Ошибка / Срок не может быть в прошлом. / OK"));
    EXPECT_TRUE(window.due_date_picker_open());
    // open_with has already put 01.02.2026 in the date field, yet the label still shows the last
    // value applied: setting the field alone doesn't refresh it.
    EXPECT_EQ(window.due_date_label(), QStringLiteral("14.02.2026 - 23:00"));
    close_dialog();

    // Opening with an empty form drops the day selected by the previous step, which is why apply
    // now asks for one.
    open_with({});
    window.apply_due_date();
    EXPECT_EQ(dialog(), QStringLiteral("Ошибка / Выберите дату в календаре. / OK"));
    EXPECT_TRUE(window.due_date_picker_open());

    // "Без срока" empties the form but keeps the calendar's month.
    window.calendar_next_month();
    // Taken after the month was changed, so the comparison at the end fails if clearing goes back
    // to the current month or touches any other part of the state.
    const CalendarState calendar = snapshot(*ctx.calendar);
    window.clear_due_date();
    EXPECT_EQ(window.due_date(), QString());
    EXPECT_EQ(window.due_time(), QString());
    EXPECT_EQ(window.due_date_label(), QString());
    EXPECT_FALSE(window.due_date_picker_open());
    EXPECT_EQ(snapshot(*ctx.calendar), calendar);
}

}  // namespace
}  // namespace vozor::newticket_test
