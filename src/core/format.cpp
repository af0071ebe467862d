/*
 * Turns portal values into display text: dates, file sizes, names and labels cut by code points. A
 * date string is tried as an instant with an offset, then as a wall-clock time, then as a bare
 * date, and comes back trimmed when none fits; Civil carries the fields between scanning,
 * conversion and printing. Local conversion uses the process-wide zone that tzset last read, which
 * the DateTimeFormat constructor takes care of, so the helpers here expect such an object to exist
 * first.
 */
#include "core/format.h"

#include <charconv>
#include <ctime>
#include <set>

#include "core/settings.h"
#include "core/text.h"

namespace vozor {
namespace {

// Calendar fields without a zone: whether they mean UTC or local time depends on the function
// holding them. Month and day count from 1.
struct Civil {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A cursor over text it does not own, which must outlive it. A failed digits or literal leaves the
// position unchanged, so callers can try one alternative after another.
class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}
    bool done() const { return pos_ == s_.size(); }
    // Reads exactly n ASCII digits, with no sign or space, and writes `out` only on success. The
    // callers ask for at most four, so the int cannot overflow.
    bool digits(std::size_t n, int& out) {
        // pos_ never passes the end, so this subtraction cannot wrap.
        if (s_.size() - pos_ < n) {
            return false;
        }
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s_[pos_ + i];
            if (c < '0' || c > '9') {
                return false;
            }
            v = v * 10 + (c - '0');
        }
        pos_ += n;
        out = v;
        return true;
    }
    bool literal(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<char> peek() const {
        return pos_ < s_.size() ? std::optional<char>(s_[pos_]) : std::nullopt;
    }
    // Has no bounds check: call it only after peek has returned a character.
    void skip() { ++pos_; }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, as it indexes the table.
int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// The order of the tests matters: the month is checked before days_in_month uses it as an index.
// 2024-02-29 passes, 2023-02-29 does not.
bool scan_date(Scanner& s, Civil& c) {
    return s.digits(4, c.year) && s.literal('-') && s.digits(2, c.month) && s.literal('-') &&
           s.digits(2, c.day) && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
           c.day <= days_in_month(c.year, c.month);
}

// A leap second (60) is shown as second 59 of its minute.
bool scan_time(Scanner& s, Civil& c) {
    if (!(s.digits(2, c.hour) && s.literal(':') && s.digits(2, c.minute) && s.literal(':') &&
          s.digits(2, c.second) && c.hour < 24 && c.minute < 60 && c.second <= 60)) {
        return false;
    }
    // Clamped before any arithmetic, so 23:59:60 stays on its own day instead of rolling into the
    // next.
    c.second = std::min(c.second, 59);
    return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too: January of year 0 has become y = -1 and falls in era -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080; 4 * 146097 + 135080 - 719468
    // = 0.
    return era * 146097 + doe - 719468;
}

// Reads the fields as if they were UTC; a caller that knows an offset subtracts it afterwards.
std::int64_t as_utc_seconds(const Civil& c) {
    return days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 +
           c.second;
}

std::string two(int v) {
    std::string s(2, '0');
    s[0] = static_cast<char>('0' + v / 10 % 10);
    s[1] = static_cast<char>('0' + v % 10);
    return s;
}

std::string four(int v) {
    std::string s = std::to_string(v);
    // The size test keeps the unsigned subtraction from wrapping. Year 987 gives "0987".
    return std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
}

std::string show(const Civil& c) {
    return two(c.day) + "." + two(c.month) + "." + four(c.year) + " " + two(c.hour) + ":" +
           two(c.minute);
}

Civil local_civil(std::int64_t instant) {
    const std::time_t t = static_cast<std::time_t>(instant);
    std::tm tm{};
    localtime_r(&t, &tm);
    return Civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool same_wall_clock(const Civil& a, const Civil& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// RFC 3339: date, "T"/"t"/" ", time, optional fraction, "Z"/"z" or ±hh:mm below 24 hours.
std::optional<std::int64_t> rfc3339_instant(std::string_view text) {
    Scanner s(text);
    Civil c;
    if (!scan_date(s, c)) {
        return std::nullopt;
    }
    if (!(s.literal('T') || s.literal('t') || s.literal(' '))) {
        return std::nullopt;
    }
    if (!scan_time(s, c)) {
        return std::nullopt;
    }
    if (s.literal('.')) {
        int digit = 0;
        if (!s.digits(1, digit)) {
            return std::nullopt;
        }
        // Further fraction digits are read and dropped, so the time is cut, not rounded.
        while (s.digits(1, digit)) {
        }
    }
    int offset = 0;
    if (s.literal('Z') || s.literal('z')) {
        offset = 0;
    } else if (const auto sign = s.peek(); sign == '+' || sign == '-') {
        // peek has just returned the sign, so the skip stays inside the text. At the end of the
        // text peek is empty, equals neither sign, and the last branch refuses the value.
        s.skip();
        int oh = 0;
        int om = 0;
        if (!(s.digits(2, oh) && s.literal(':') && s.digits(2, om) && oh < 24 && om < 60)) {
            return std::nullopt;
        }
        offset = (oh * 3600 + om * 60) * (*sign == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (!s.done()) {
        return std::nullopt;
    }
    // A positive offset is ahead of UTC, hence the subtraction: 02:00 at +03:00 is 23:00 UTC of
    // the day before.
    return as_utc_seconds(c) - offset;
}

std::optional<Civil> naive_date_time(std::string_view text, char separator) {
    Scanner s(text);
    Civil c;
    if (scan_date(s, c) && s.literal(separator) && scan_time(s, c) && s.done()) {
        return c;
    }
    return std::nullopt;
}

// A wall-clock time of the local zone: its own digits when it names exactly one instant;
// when it names none or two (a daylight-saving change), it is taken as UTC.
std::string show_wall_clock(const Civil& c) {
    const std::int64_t naive = as_utc_seconds(c);
    std::set<std::int64_t> instants;
    // The probes a day either side find the offsets in force before and after a nearby change.
    // Each offset gives a candidate, kept only if it converts back to the same digits; the set
    // merges equal ones. When clocks go from +1 to +2 at 02:00, 02:30 gets no candidate; when they
    // go back at 03:00, it gets two.
    for (const std::int64_t probe : {naive - 86400, naive, naive + 86400}) {
        const std::time_t t = static_cast<std::time_t>(probe);
        std::tm tm{};
        localtime_r(&t, &tm);
        const std::int64_t candidate = naive - tm.tm_gmtoff;
        if (same_wall_clock(local_civil(candidate), c)) {
            instants.insert(candidate);
        }
    }
    if (instants.size() == 1) {
        return show(c);
    }
    return show(local_civil(naive));
}

std::string fixed(double value, int decimals) {
    char buf[64];
    // to_chars ignores the locale, so the separator is a point everywhere. The largest size in
    // "ГБ" has ten digits before the point and fits the buffer easily.
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(buf, end) : std::string{};
}

}  // namespace

std::string format_file_size(std::int64_t n) {
    if (n <= 0) {
        return "0 Б";
    }
    if (n < 1024) {
        return std::to_string(n) + " Б";
    }
    const double v = static_cast<double>(n);
    // The unit is chosen from the byte count before rounding, so 1048575 gives "1024.0 КБ".
    // Scaling by a power of two is exact, so 1280 bytes is a true tie at 1.25 and gives "1.2 КБ".
    if (n < 1048576) {
        return fixed(v * (1.0 / 1024), 1) + " КБ";
    }
    if (n < 1073741824) {
        return fixed(v * (1.0 / 1048576), 2) + " МБ";
    }
    return fixed(v * (1.0 / 1073741824), 2) + " ГБ";
}

std::string format_date_time(const std::optional<std::string>& value) {
    return value ? format_date_time(std::string_view(*value)) : std::string{};
}

std::string format_date_time(std::string_view value) {
    // A blank value returns before a DateTimeFormat is made, so the zone is not read for it.
    return text::is_blank(value) ? std::string{} : DateTimeFormat()(value);
}

// TZ may have changed since the last one; with no TZ this reads the zone file again.
DateTimeFormat::DateTimeFormat() {
    tzset();
}

std::string DateTimeFormat::operator()(const std::optional<std::string>& value) const {
    return value ? (*this)(std::string_view(*value)) : std::string{};
}

// localtime_r uses the zone the last tzset read; it reads nothing itself.
std::string DateTimeFormat::operator()(std::string_view value) const {
    const std::string_view trimmed = text::trim(value);
    if (trimmed.empty()) {
        return {};
    }
    if (const auto instant = rfc3339_instant(trimmed)) {
        // In a +03:00 zone "2024-05-01T10:00:00Z" gives "01.05.2024 13:00".
        return show(local_civil(*instant));
    }
    for (const char separator : {' ', 'T'}) {
        if (const auto civil = naive_date_time(trimmed, separator)) {
            return show_wall_clock(*civil);
        }
    }
    Scanner s(trimmed);
    Civil c;
    // A bare date names no instant, so it is printed without zone conversion and cannot shift to a
    // neighbouring day.
    if (scan_date(s, c) && s.done()) {
        return two(c.day) + "." + two(c.month) + "." + four(c.year);
    }
    return std::string(trimmed);
}

std::string shorten_text(std::string_view text, std::size_t limit) {
    // Keeps limit - 3 below from wrapping. With limit 10, a text of 12 characters gives its first
    // 7 and "...".
    limit = std::max<std::size_t>(limit, 3);
    const std::string_view trimmed = text::trim(text);
    if (text::code_point_count(trimmed) <= limit) {
        return std::string(trimmed);
    }
    return std::string(text::first_code_points(trimmed, limit - 3)) + "...";
}

std::string join_with_dash(std::string_view first, std::string_view second) {
    const std::string_view a = text::trim(first);
    const std::string_view b = text::trim(second);
    if (a.empty()) {
        return {};
    }
    if (b.empty()) {
        return std::string(a);
    }
    return std::string(a) + " - " + std::string(b);
}

// Blankness only decides which field is used; the chosen one is returned untrimmed.
std::string user_display_name(const UserDto& user) {
    if (user.display_name && !text::is_blank(*user.display_name)) {
        return *user.display_name;
    }
    if (!text::is_blank(user.username)) {
        return user.username;
    }
    return user.email.value_or(std::string{});
}

std::string short_user_label(std::string_view name) {
    const std::string_view trimmed = text::trim(name);
    // The result never exceeds 20 characters: 20 are kept whole, 21 become 19 and the point.
    if (text::code_point_count(trimmed) > 20) {
        return std::string(text::first_code_points(trimmed, 19)) + ".";
    }
    return std::string(trimmed);
}

std::optional<std::string> signed_in_user_label(bool window_signed_in,
                                                const Locked<AuthSession>& session) {
    // The flag is tested first, so the session is not touched for a window already signed in.
    if (window_signed_in || !has_session(session)) {
        return std::nullopt;
    }
    return short_user_label(session_user_name(session));
}

}  // namespace vozor
