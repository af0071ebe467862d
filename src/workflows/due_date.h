#pragma once

// The due-date picker of the new-ticket form: its month calendar, the picked
// day and hour/minute, and the reading of the form's date and time texts into
// the local date-time sent to the portal. Local time follows TZ.

#include <QString>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/row_types.h"

namespace vozor::workflows {

// "%d.%m.%Y", else "%Y-%m-%d"; only real dates.
std::optional<CalendarDate> read_calendar_date(std::string_view text);

// The form's date and time as "%Y-%m-%dT%H:%M:%S±HH:MM" in local time, or
// none for a blank date; an error text for an unreadable date or time or a
// moment before `now`. A time inside a clock change's gap moves forward past
// it; a doubled time takes the earlier of its two offsets.
std::expected<std::optional<std::string>, std::string> validate_due_date(
    std::string_view date, std::string_view time, std::chrono::system_clock::time_point now);

// The 42 cells (Monday first) with the neighbouring months' days as day 0,
// the caption and the picked day's text.
struct CalendarView {
    std::vector<CalendarDayData> cells;
    QString title;
    QString selected_date;
};
CalendarView calendar_view(const CalendarState& calendar, CalendarDate today);
void build_calendar(MainWindow& window, const CalendarState& calendar, CalendarDate today);

// Today's local date at `now`.
CalendarDate local_date(std::chrono::system_clock::time_point now);

// Empties the due date and its picker's choices, and closes the picker.
void clear_due_date(MainWindow& window);

// Handlers of open_due_date_picker, calendar_previous_month,
// calendar_next_month, calendar_pick_day, apply_due_date, cancel_due_date and
// clear_due_date.
void register_due_date_handlers(AppContext& ctx);

}  // namespace vozor::workflows
