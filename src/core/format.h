#pragma once

// Portal values turned into the texts the window shows. Pure functions of their inputs
// (the date formats also of the local time zone, TZ honoured); none fails. Characters are
// Unicode code points and trimming removes Unicode white space.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/locked.h"
#include "records/user.h"

namespace vozor {

struct AuthSession;

// "0 Б" for n <= 0; bytes below 1024; "КБ" with one decimal, "МБ" and "ГБ" with two, in
// powers of 1024; a point as separator, an exact half rounded to the even digit.
std::string format_file_size(std::int64_t n);

// A date-time with an offset in local time as "%d.%m.%Y %H:%M"; one without an offset with
// its own digits; a bare date as "%d.%m.%Y"; other text trimmed; nothing or blank: "".
// Each call reads the local zone again.
std::string format_date_time(const std::optional<std::string>& value);
std::string format_date_time(std::string_view value);

// format_date_time for many values: the local zone is read once, when this is made, and
// each value is converted without reading it again. Any thread.
class DateTimeFormat {
public:
    DateTimeFormat();
    std::string operator()(const std::optional<std::string>& value) const;
    std::string operator()(std::string_view value) const;
};

// Trimmed; at most `limit` (at least 3) characters, the last three "..." when cut.
std::string shorten_text(std::string_view text, std::size_t limit);

// "first - second" of the trimmed texts; the first alone when the second is blank; "" when
// the first is blank.
std::string join_with_dash(std::string_view first, std::string_view second);

// displayName when not blank, else username when not blank, else email when present.
std::string user_display_name(const UserDto& user);

// Trimmed; more than 20 characters give the first 19 and ".".
std::string short_user_label(std::string_view name);

// The decision of show_signed_in_user: the header label to show when the window is not yet
// signed in and the session holds an access token; nullopt when nothing is to change.
// Takes the session's lock.
std::optional<std::string> signed_in_user_label(bool window_signed_in,
                                                const Locked<AuthSession>& session);

}  // namespace vozor
