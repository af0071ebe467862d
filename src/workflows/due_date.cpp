/*
 * Keeps a month grid and a picked day in the shared calendar state, and turns the form's date and
 * time texts into one local moment with its UTC offset. Opening the picker loads that state from
 * the form, paging and picking change it under its mutex, and a copy is then rebuilt into the
 * window's cells. Applying writes the picked values back to the form as text, provided they pass
 * the same validation that ticket creation runs later. The form texts are therefore the lasting
 * value, and the calendar state is replaced at the next opening.
 */
#include "workflows/due_date.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>

#include "core/format.h"
#include "core/text.h"
#include "shell/show_message.h"
#include "workflows/clock.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

namespace chr = std::chrono;

// Six weeks of seven days. A 31-day month that starts on a Sunday has six cells before it and
// needs 37, so five rows would not be enough.
constexpr int kCells = 42;
constexpr const char* kMonthNames[] = {"Январь",   "Февраль", "Март",   "Апрель",
                                       "Май",      "Июнь",    "Июль",   "Август",
                                       "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// A blank time text leaves these zeros in place, which makes midnight the default time of a due
// date.
struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Splits "a<sep>b<sep>c" into numbers of the given digit counts (a minimum of
// one digit; `max_digits` each).
std::optional<std::vector<int>> read_fields(std::string_view text, char separator,
                                            std::initializer_list<int> max_digits) {
    // Each number takes digits up to its own limit, and the next character must then be the
    // separator or the end. With limits 2, 2, 4, "5.3.2024" gives 5, 3, 2024, while "123.1.2024"
    // stops after 12 because a "3" stands where the dot is expected.
    std::vector<int> values;
    std::size_t at = 0;
    std::size_t index = 0;
    for (int digits : max_digits) {
        if (index++ > 0) {
            if (at >= text.size() || text[at] != separator) {
                return std::nullopt;
            }
            ++at;
        }
        int value = 0;
        int taken = 0;
        while (at < text.size() && taken < digits && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++taken;
        }
        if (taken == 0) {
            return std::nullopt;
        }
        values.push_back(value);
    }
    // Text left over after the last field refuses the whole input, which is also how
    // read_clock_time tells "9:05" from "9:05:30".
    if (at != text.size()) {
        return std::nullopt;
    }
    return values;
}

// Applies the calendar's own rules, leap years included: 29 February passes in 2024 and fails in
// 2023.
bool real_date(int year, int month, int day) {
    return chr::year_month_day(chr::year(year), chr::month(static_cast<unsigned>(month)),
                               chr::day(static_cast<unsigned>(day)))
        .ok();
}

std::optional<ClockTime> read_clock_time(std::string_view text) {
    // The two-field form is tried first. "9:05:30" fails it on the leftover ":30" and is read by
    // the three-field form; a time without seconds gets second 0.
    std::optional<std::vector<int>> fields = read_fields(text, ':', {2, 2});
    if (!fields) {
        fields = read_fields(text, ':', {2, 2, 2});
    }
    if (!fields) {
        return std::nullopt;
    }
    const ClockTime time{(*fields)[0], (*fields)[1], fields->size() > 2 ? (*fields)[2] : 0};
    // Second 60 is let through as a leap second. The later conversion carries it over, so 10:15:60
    // becomes 10:16:00.
    if (time.hour > 23 || time.minute > 59 || time.second > 60) {
        return std::nullopt;
    }
    return time;
}

// Seconds east of UTC in force at `moment`, daylight saving included. localtime_r need not reread
// TZ, so the public functions that depend on the zone call tzset first.
long offset_at(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// The moment of a local wall-clock time. Offsets near it are tried; a time
// that two of them give is doubled (the earlier moment wins), one that none
// gives lies in a gap and is read with the offset in force before it.
std::time_t resolve_local(const std::tm& wall) {
    // timegm and mktime rewrite the structure they are given, so each works on its own copy.
    // `naive` is the wall time read as if it were UTC; the real moment is `naive` minus the offset
    // in force then.
    std::tm as_utc = wall;
    const std::time_t naive = timegm(&as_utc);
    std::tm probe = wall;
    // -1 lets mktime decide by itself whether daylight saving applies.
    probe.tm_isdst = -1;
    const std::time_t guess = std::mktime(&probe);
    constexpr std::time_t kTwoDays = 2 * 86400;
    // Two days to either side is further than any zone's offset, so these samples lie before and
    // after a clock change close to the wall time.
    const long before = offset_at(naive - kTwoDays);
    std::set<long> offsets = {before, offset_at(naive + kTwoDays)};
    // mktime returns -1 on failure, and then the two sampled offsets have to do.
    if (guess != -1) {
        offsets.insert(offset_at(guess));
    }
    std::optional<std::time_t> earliest;
    for (long offset : offsets) {
        const std::time_t moment = naive - offset;
        // An offset counts when it is really in force at the moment it yields. If clocks go from
        // +02:00 back to +01:00 at 03:00, then 02:30 fits both, as 00:30 and 01:30 UTC, and 00:30
        // wins.
        if (offset_at(moment) == offset && (!earliest || moment < *earliest)) {
            earliest = moment;
        }
    }
    // No offset fits inside a gap. If clocks jump from 02:00 +01:00 to 03:00 +02:00, then 02:30 is
    // read with +01:00 as 01:30 UTC, which the local clock shows as 03:30.
    return earliest ? *earliest : naive - before;
}

std::string date_text(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", date.day, date.month, date.year);
    return text;
}

std::optional<CalendarDate> selected_copy(const AppContext& ctx) {
    std::lock_guard lock(ctx.calendar->mutex);
    return ctx.calendar->value.selected_day;
}

CalendarState calendar_copy(const AppContext& ctx) {
    return snapshot(*ctx.calendar);
}

void rebuild(MainWindow& window, const AppContext& ctx) {
    // Works on a copy, so the calendar mutex is not held by this function's caller while the
    // window is updated.
    build_calendar(window, calendar_copy(ctx), local_date(wall_clock_now(ctx)));
}

void on_open_due_date_picker(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    // An empty or unreadable date gives no selection, and the grid opens on the current month.
    const std::optional<CalendarDate> date =
        read_calendar_date(text::trim(to_std(window->due_date())));
    const CalendarDate month = date.value_or(local_date(wall_clock_now(ctx)));
    {
        std::lock_guard lock(ctx.calendar->mutex);
        ctx.calendar->value.view_year = month.year;
        ctx.calendar->value.view_month = month.month;
        ctx.calendar->value.selected_day = date;
    }
    int hour = 0;
    int minute_index = 0;
    if (const auto time = read_clock_time(text::trim(to_std(window->due_time())))) {
        hour = time->hour;
        // Rounds to the nearest five-minute step: 32 gives index 6 (30) and 33 gives 7 (35). 58
        // and 59 would give 12, so they are held at 11 (55) instead of running into the next hour.
        minute_index = std::min((time->minute + 2) / 5, 11);
    }
    window->set_due_hour_index(hour);
    window->set_due_minute_index(minute_index);
    rebuild(*window, ctx);
    window->set_due_date_picker_open(true);
}

void step_month(const AppContext& ctx, int step) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    {
        std::lock_guard lock(ctx.calendar->mutex);
        CalendarState& calendar = ctx.calendar->value;
        // Months are counted from zero across years, so a step over New Year needs no special
        // case. December 2024 plus one is 2024 * 12 + 11 + 1 = 24300, which splits into year 2025
        // and month 1. The picked day is left alone while the user pages.
        const int months =
            calendar.view_year * 12 + static_cast<int>(calendar.view_month) - 1 + step;
        calendar.view_year = months / 12;
        calendar.view_month = static_cast<std::uint32_t>(months % 12 + 1);
    }
    rebuild(*window, ctx);
}

void on_calendar_pick_day(const AppContext& ctx, int day) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    // The neighbouring months' cells carry day 0, so a press on one of them ends here.
    if (window == nullptr || day <= 0) {
        return;
    }
    {
        std::lock_guard lock(ctx.calendar->mutex);
        CalendarState& calendar = ctx.calendar->value;
        // The day belongs to the month on view now. A number that month lacks, such as 31 in
        // April, leaves the earlier selection standing.
        if (real_date(calendar.view_year, static_cast<int>(calendar.view_month), day)) {
            calendar.selected_day = CalendarDate{calendar.view_year, calendar.view_month,
                                                 static_cast<std::uint32_t>(day)};
        }
    }
    rebuild(*window, ctx);
}

void on_apply_due_date(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    const std::optional<CalendarDate> picked = selected_copy(ctx);
    if (!picked) {
        show_message(ctx, QStringLiteral("Ошибка"), QStringLiteral("Выберите дату в календаре."));
        return;
    }
    const std::string date = date_text(*picked);
    const int hour = std::clamp(window->due_hour_index(), 0, 23);
    // The index counts five-minute steps, so 11 means minute 55. Clamping turns an unset index of
    // -1 into 0.
    const int minute = std::clamp(window->due_minute_index(), 0, 11) * 5;
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    // The result serves as a check and is then dropped: the form stores plain texts, and
    // on_create_ticket validates them again against the clock at that time. A refusal leaves the
    // picker open with its choices.
    if (auto valid = validate_due_date(date, time, wall_clock_now(ctx)); !valid) {
        show_message(ctx, QStringLiteral("Ошибка"), to_qt(valid.error()));
        return;
    }
    window->set_due_date_label(to_qt(join_with_dash(date, time)));
    window->set_due_date(to_qt(date));
    window->set_due_time(QString::fromLatin1(time));
    window->set_due_date_picker_open(false);
}

void on_cancel_due_date(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        // The form's texts are untouched, and the next opening reloads the picker from them, so an
        // unapplied choice is lost.
        window->set_due_date_picker_open(false);
    }
}

void on_clear_due_date(const AppContext& ctx) {
    if (MainWindow* window = window_on_ui_thread(ctx.window)) {
        clear_due_date(*window);
    }
}

}  // namespace

// Works on the window alone. The shared calendar state keeps its selected day until the next
// opening reads the empty date text and resets it.
void clear_due_date(MainWindow& window) {
    window.set_due_date({});
    window.set_due_time({});
    window.set_due_date_label({});
    window.set_calendar_selected_date({});
    window.set_due_hour_index(0);
    window.set_due_minute_index(0);
    window.set_due_date_picker_open(false);
}

std::optional<CalendarDate> read_calendar_date(std::string_view text) {
    int day = 0;
    int month = 0;
    int year = 0;
    // The forms cannot be confused, because a four-digit year at the start overruns the two-digit
    // day and fails at the separator.
    if (auto fields = read_fields(text, '.', {2, 2, 4}); fields) {
        day = (*fields)[0];
        month = (*fields)[1];
        year = (*fields)[2];
    } else if (auto iso = read_fields(text, '-', {4, 2, 2})) {
        year = (*iso)[0];
        month = (*iso)[1];
        day = (*iso)[2];
    } else {
        return std::nullopt;
    }
    // Refuses shortened years: "05.03.24" reads as year 24 and is turned down instead of being
    // taken for 2024.
    if (year < 1000 || !real_date(year, month, day)) {
        return std::nullopt;
    }
    return CalendarDate{year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day)};
}

std::expected<std::optional<std::string>, std::string> validate_due_date(
    std::string_view date_text_in, std::string_view time_text_in,
    chr::system_clock::time_point now) {
    const std::string_view date_text = text::trim(date_text_in);
    // Success with no value means the ticket has no due date. The time text is not looked at in
    // this case, even if it is filled in.
    if (date_text.empty()) {
        return std::nullopt;
    }
    const std::optional<CalendarDate> date = read_calendar_date(date_text);
    if (!date) {
        return std::unexpected("Некорректная дата.");
    }
    const std::string_view time_text = text::trim(time_text_in);
    ClockTime time;
    if (!time_text.empty()) {
        const auto read = read_clock_time(time_text);
        if (!read) {
            return std::unexpected("Некорректное время.");
        }
        time = *read;
    }
    tzset();
    std::tm wall{};
    // std::tm counts years from 1900 and months from 0.
    wall.tm_year = date->year - 1900;
    wall.tm_mon = static_cast<int>(date->month) - 1;
    wall.tm_mday = static_cast<int>(date->day);
    wall.tm_hour = time.hour;
    wall.tm_min = time.minute;
    wall.tm_sec = time.second;
    const std::time_t moment = resolve_local(wall);
    // `now` is cut to whole seconds, so a due time in the current second still passes. Today's
    // date with a blank time means midnight and is normally refused.
    if (moment < chr::system_clock::to_time_t(chr::floor<chr::seconds>(now))) {
        return std::unexpected("Срок не может быть в прошлом.");
    }
    std::tm local{};
    // The text is made from the resolved moment and not from `wall`, so a time moved out of a gap,
    // or a second 60, is printed as the local clock shows it, with the matching offset.
    localtime_r(&moment, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    // The sign is split off first, because dividing a negative offset would give negative parts.
    // -12600 seconds becomes 3 hours and 30 minutes, printed as "-03:30".
    const long magnitude = offset < 0 ? -offset : offset;
    const int hours = static_cast<int>(magnitude / 3600);
    const int minutes = static_cast<int>(magnitude % 3600 / 60);
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', hours, minutes);
    return std::string(stamp) + zone;
}

CalendarDate local_date(chr::system_clock::time_point now) {
    const std::time_t moment = chr::system_clock::to_time_t(now);
    std::tm local{};
    tzset();
    localtime_r(&moment, &local);
    return {local.tm_year + 1900, static_cast<std::uint32_t>(local.tm_mon + 1),
            static_cast<std::uint32_t>(local.tm_mday)};
}

CalendarView calendar_view(const CalendarState& calendar, CalendarDate today) {
    CalendarView view;
    if (calendar.selected_day) {
        view.selected_date = to_qt(date_text(*calendar.selected_day));
    }
    // Guards the index into the month names. A month outside 1 to 12 gives no title, and the check
    // below then returns without cells.
    if (calendar.view_month >= 1 && calendar.view_month <= 12) {
        view.title = QString::fromUtf8(kMonthNames[calendar.view_month - 1]) + u' ' +
                     QString::number(calendar.view_year);
    }
    const chr::year_month first{chr::year(calendar.view_year), chr::month(calendar.view_month)};
    if (!first.ok()) {
        return view;
    }
    const chr::year_month previous = first - chr::months(1);
    const unsigned previous_length = static_cast<unsigned>(
        chr::year_month_day_last(previous.year(), chr::month_day_last(previous.month())).day());
    const unsigned length = static_cast<unsigned>(
        chr::year_month_day_last(first.year(), chr::month_day_last(first.month())).day());
    // The number of days before the 1st in a week that starts on Monday. A 1st on Wednesday is ISO
    // day 3, so two cells come from the previous month; on Monday there are none and the first
    // loop does not run.
    const unsigned lead =
        chr::weekday(chr::sys_days(first.year() / first.month() / 1)).iso_encoding() - 1;
    view.cells.reserve(kCells);
    // With two leading cells and a previous month of 30 days this counts 29, 30.
    for (unsigned n = previous_length - lead + 1; n <= previous_length; ++n) {
        view.cells.push_back({QString::number(n), 0, false, false, false, false});
    }
    for (unsigned d = 1; d <= length; ++d) {
        const CalendarDate date{calendar.view_year, calendar.view_month, d};
        // Comparing with an empty selection is false, so with nothing picked no cell is marked as
        // selected.
        view.cells.push_back({QString::number(d), static_cast<int>(d), true, true, date == today,
                              calendar.selected_day == date});
    }
    // Fills up to 42 cells with the next month's days, numbered from 1.
    for (unsigned n = 1; view.cells.size() < kCells; ++n) {
        view.cells.push_back({QString::number(n), 0, false, false, false, false});
    }
    return view;
}

void build_calendar(MainWindow& window, const CalendarState& calendar, CalendarDate today) {
    CalendarView view = calendar_view(calendar, today);
    window.set_calendar_day_cells(std::move(view.cells));
    window.set_calendar_title(view.title);
    window.set_calendar_selected_date(view.selected_date);
}

void register_due_date_handlers(AppContext& ctx) {
    MainWindow::Handlers& h = ctx.window->handlers;
    // The handlers capture the context by value, so they do not depend on the caller's `ctx`
    // reference after this returns.
    h.open_due_date_picker.install([ctx] { on_open_due_date_picker(ctx); });
    h.calendar_previous_month.install([ctx] { step_month(ctx, -1); });
    h.calendar_next_month.install([ctx] { step_month(ctx, 1); });
    h.calendar_pick_day.install([ctx](int day) { on_calendar_pick_day(ctx, day); });
    h.apply_due_date.install([ctx] { on_apply_due_date(ctx); });
    h.cancel_due_date.install([ctx] { on_cancel_due_date(ctx); });
    h.clear_due_date.install([ctx] { on_clear_due_date(ctx); });
}

}  // namespace vozor::workflows
