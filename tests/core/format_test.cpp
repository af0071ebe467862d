/*
 * Pins the exact text that the formatting functions give for file sizes, dates, shortened text,
 * joined parts and user names. Most tests run a table of inputs and expected strings through one
 * function. The date tests set TZ first, so the machine's own zone does not decide the outcome.
 * Where a length is limited, Cyrillic, emoji and other characters of several bytes show that
 * characters are counted, not bytes. The last tests feed UserDto and a locked AuthSession, the
 * session types that the settings code loads and saves.
 */
#include "core/format.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/temp_home.h"

namespace vozor {
namespace {

// The unit follows from the raw byte count, before rounding: 1048575 is still below 1024 * 1024,
// so its 1023.999 prints as 1024.0 КБ and does not move up to МБ. КБ has one decimal, МБ and ГБ
// have two, and ГБ is the last unit, so larger sizes just grow in it. A negative size reads as
// zero.
TEST(FormatFileSize, UnitsDecimalsAndRounding) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {-5, "0 Б"},
        {0, "0 Б"},
        {1, "1 Б"},
        {1023, "1023 Б"},
        {1024, "1.0 КБ"},
        {1280, "1.2 КБ"},  // 1.25: the half goes to the even digit
        {1536, "1.5 КБ"},
        {1792, "1.8 КБ"},  // 1.75
        {1048575, "1024.0 КБ"},
        {1048576, "1.00 МБ"},
        {104857600, "100.00 МБ"},
        {1073741823, "1024.00 МБ"},
        {1073741824, "1.00 ГБ"},
        {5368709120, "5.00 ГБ"},
        {1099511627776, "1024.00 ГБ"},
    };
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(format_file_size(n), expected) << n;
    }
}

struct DateCase {
    const char* zone;
    std::optional<std::string> value;
    std::string expected;
    friend void PrintTo(const DateCase& c, std::ostream* os) {
        *os << c.value.value_or("<none>") << " in " << c.zone;
    }
};

class FormatDateTime : public ::testing::TestWithParam<DateCase> {};

TEST_P(FormatDateTime, ShowsLocalTime) {
    vozor::test::TempHome env;
    // Set before the call, because a value with an offset depends on it: 19:04Z is 22:04 in Moscow
    // but 04:04 of the next day in Tokyo.
    env.set("TZ", GetParam().zone);
    EXPECT_EQ(format_date_time(GetParam().value), GetParam().expected)
        << GetParam().value.value_or("<none>") << " in " << GetParam().zone;
}

// Seconds are dropped, not rounded: 23:30:59 at -05:30 is 05:00:59Z, which Moscow at +3 shows as
// 08:00 of the next day. In Berlin 02:30 does not exist on 29 March, so it is read as UTC and
// shown at +2 as 04:30. On 25 October 02:30 occurs twice and becomes 03:30 at +1, the same text as
// the unambiguous 03:30.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDateTime,
    ::testing::Values(
        // With an offset: the instant in the local zone.
        DateCase{"Europe/Moscow", "2026-02-17T19:04:00Z", "17.02.2026 22:04"},
        DateCase{"Europe/Moscow", "2026-02-17t19:04:00z", "17.02.2026 22:04"},
        DateCase{"Europe/Moscow", "2026-02-17 19:04:00+00:00", "17.02.2026 22:04"},
        DateCase{"Europe/Moscow", "2026-02-17T23:30:59.123456789-05:30", "18.02.2026 08:00"},
        DateCase{"Europe/Moscow", "  2026-12-31T21:00:00Z\n", "01.01.2027 00:00"},
        DateCase{"Asia/Tokyo", "2026-02-17T19:04:00Z", "18.02.2026 04:04"},
        DateCase{"UTC", "2026-02-17T22:04:00+03:00", "17.02.2026 19:04"},
        // Without an offset: the wall-clock digits, whatever the zone.
        DateCase{"Europe/Moscow", "2026-02-17 22:04:05", "17.02.2026 22:04"},
        DateCase{"Europe/Moscow", "2026-02-17T22:04:05", "17.02.2026 22:04"},
        DateCase{"America/New_York", "2026-02-17T22:04:05", "17.02.2026 22:04"},
        // A wall-clock time that a daylight-saving change skips or repeats is taken as UTC.
        DateCase{"Europe/Berlin", "2026-03-29 02:30:00", "29.03.2026 04:30"},
        DateCase{"Europe/Berlin", "2026-10-25 02:30:00", "25.10.2026 03:30"},
        DateCase{"Europe/Berlin", "2026-10-25 03:30:00", "25.10.2026 03:30"},
        // A bare date.
        DateCase{"Europe/Moscow", "2026-02-17", "17.02.2026"},
        DateCase{"Europe/Moscow", " 2024-02-29 ", "29.02.2024"},
        // Anything else: trimmed, unchanged.
        DateCase{"Europe/Moscow", " вчера ", "вчера"},
        DateCase{"Europe/Moscow", "17.02.2026", "17.02.2026"},
        DateCase{"Europe/Moscow", "2026-02-17T22:04:05.5", "2026-02-17T22:04:05.5"},
        DateCase{"Europe/Moscow", "2026-02-17t22:04:05", "2026-02-17t22:04:05"},
        DateCase{"Europe/Moscow", "2026-02-17T22:04Z", "2026-02-17T22:04Z"},
        DateCase{"Europe/Moscow", "2026-02-17T22:04:05+24:00", "2026-02-17T22:04:05+24:00"},
        DateCase{"Europe/Moscow", "2026-02-30", "2026-02-30"},
        DateCase{"Europe/Moscow", "2025-02-29 10:00:00", "2025-02-29 10:00:00"},
        DateCase{"Europe/Moscow", "2026-2-17", "2026-2-17"}, DateCase{"Europe/Moscow", "  ", ""},
        DateCase{"Europe/Moscow", std::nullopt, ""}));

// One format converts a run of values in its zone, across both daylight-saving
// changes of the year, as one call per value does.
TEST(DateTimeFormat, OneZoneReadForManyValuesAcrossDaylightSavingChanges) {
    struct Zone {
        const char* zone;
        std::vector<std::pair<std::string_view, std::string>> values;
    };
    // The values are out of time order on purpose of the check: January follows October, so an
    // offset carried over from the previous value would show. In New York 01:30 on 1 November
    // occurs twice; read as UTC it still falls under -4 and lands on 21:30 of the day before.
    // Sydney has its changes in the opposite seasons.
    const std::vector<Zone> zones = {
        {"Europe/Berlin",
         {{"2026-03-29T00:59:00Z", "29.03.2026 01:59"},
          {"2026-03-29T01:00:00Z", "29.03.2026 03:00"},
          {"2026-10-25T00:30:00Z", "25.10.2026 02:30"},
          {"2026-10-25T01:30:00Z", "25.10.2026 02:30"},
          {"2026-01-15T12:00:00Z", "15.01.2026 13:00"},
          {"2026-03-29 02:30:00", "29.03.2026 04:30"},
          {"2026-10-25 02:30:00", "25.10.2026 03:30"},
          {"2026-07-01T12:00:00Z", "01.07.2026 14:00"}}},
        {"America/New_York",
         {{"2026-03-08T06:59:00Z", "08.03.2026 01:59"},
          {"2026-03-08T07:00:00Z", "08.03.2026 03:00"},
          {"2026-11-01T05:30:00Z", "01.11.2026 01:30"},
          {"2026-11-01T06:30:00Z", "01.11.2026 01:30"},
          {"2026-11-01 01:30:00", "31.10.2026 21:30"},
          {"2026-11-01 02:30:00", "01.11.2026 02:30"}}},
        {"Australia/Sydney",
         {{"2026-04-04T15:30:00Z", "05.04.2026 02:30"},
          {"2026-04-04T16:30:00Z", "05.04.2026 02:30"},
          {"2026-10-04 02:30:00", "04.10.2026 13:30"},
          {"2026-06-30T23:00:00+03:00", "01.07.2026 06:00"}}},
    };
    vozor::test::TempHome env;
    for (const Zone& zone : zones) {
        env.set("TZ", zone.zone);
        // Built after TZ is set and anew for each zone, then used for all the values of that zone.
        const DateTimeFormat format;
        for (const auto& [value, expected] : zone.values) {
            EXPECT_EQ(format(value), expected) << value << " in " << zone.zone;
            EXPECT_EQ(format_date_time(value), expected) << value << " in " << zone.zone;
        }
    }
}

// Blanks at both ends go first, then characters are counted. Longer text keeps limit - 3
// characters and gets three dots, so the result is exactly as long as the limit: 19 characters
// with a limit of 18 keep 15.
TEST(ShortenText, CutsByCharacters) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"exactly18character", 18, "exactly18character"},
        {"nineteen characters", 18, "nineteen charac..."},
        {"  padded  ", 18, "padded"},
        {" \t ", 18, ""},
        {"Заявка на ремонт принтера", 18, "Заявка на ремон..."},
        {"Заявка на ремонт", 10, "Заявка ..."},  // the space before the dots stays
        {"Заявка на ремонт", 18, "Заявка на ремонт"},
        // Outside the BMP: one character each, never split.
        {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", 18, "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
        {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", 18, "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀..."},
        {"𝔘𝔫𝔦𝔠𝔬𝔡𝔢", 6, "𝔘𝔫𝔦..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shorten_text(c.text, c.limit), c.expected) << c.text;
    }
}

// The first part carries the result: without it the second is dropped too, so a time with no date
// gives an empty string.
TEST(JoinWithDash, TrimsAndDropsBlankParts) {
    EXPECT_EQ(join_with_dash(" 17.02.2026 ", " 14:30 "), "17.02.2026 - 14:30");
    EXPECT_EQ(join_with_dash("17.02.2026", "  "), "17.02.2026");
    EXPECT_EQ(join_with_dash("  ", "14:30"), "");
    EXPECT_EQ(join_with_dash("", ""), "");
}

// The first name that is not blank wins and is returned untrimmed. The bytes e3 80 80 are U+3000,
// a wide space, which counts as blank. The email is the last resort and is returned even when it
// is blank itself.
TEST(UserNames, DisplayNameThenUsernameThenEmail) {
    struct Case {
        std::optional<std::string> display_name;
        std::string username;
        std::optional<std::string> email;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {" Иван Иванов ", "ivanov", "i@x.ru", " Иван Иванов "},
        {"  ", "ivanov ", "i@x.ru", "ivanov "},
        {std::nullopt, " ", "i@x.ru", "i@x.ru"},
        {"\xe3\x80\x80", "", " ", " "},
        {std::nullopt, "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        UserDto user;
        user.display_name = c.display_name;
        user.username = c.username;
        user.email = c.email;
        EXPECT_EQ(user_display_name(user), c.expected);
    }
}

// Trimmed text of up to 20 characters stays whole; longer text keeps 19 and ends in a single dot,
// again 20 in all.
TEST(ShortUserLabel, TwentyCharactersAtMost) {
    EXPECT_EQ(short_user_label("  Иванов Иван Иваныч  "), "Иванов Иван Иваныч");
    EXPECT_EQ(short_user_label("Константинопольский1"), "Константинопольский1");  // 20
    EXPECT_EQ(short_user_label("Константинопольский12"), "Константинопольский.");
    EXPECT_EQ(short_user_label("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"), "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀.");
    EXPECT_EQ(short_user_label(" "), "");
}

// No label and an empty label differ: nullopt comes from a missing or empty token or from a window
// already signed in, while "" means a token whose user is not known. The steps build on one
// session, so their order matters.
TEST(SignedInUserLabel, OnlyForAWindowNotYetSignedInWithAToken) {
    Locked<AuthSession> session;
    EXPECT_EQ(signed_in_user_label(false, session), std::nullopt);
    session.value.access_token = "";
    EXPECT_EQ(signed_in_user_label(false, session), std::nullopt);
    session.value.access_token = "t";
    EXPECT_EQ(signed_in_user_label(false, session), "");
    UserDto user;
    user.username = "a.very.long.user.name.indeed";
    session.value.user = user;
    EXPECT_EQ(signed_in_user_label(false, session), "a.very.long.user.na.");
    EXPECT_EQ(signed_in_user_label(true, session), std::nullopt);
}

}  // namespace
}  // namespace vozor
