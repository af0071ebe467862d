// Runs the bytes through the text toolkit and checks it against the well-formed UTF-8 of
// the Unicode standard (its table of byte sequences, written out here on its own): a
// character per valid sequence and one U+FFFD per maximal ill-formed subpart, never a
// sequence split, the repair valid and of as many characters, trimming only white space
// off the ends, lowering that keeps characters (İ gives two) and bytes that are not UTF-8,
// and answer bodies decoded to valid UTF-8 whatever their charset says.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/text_util.h"
#include "core/text.h"
#include "platform/ascii.h"
#include "platform/utf8.h"

namespace {

namespace text = vozor::text;
namespace platform = vozor::platform;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Whether `bytes` start a well-formed UTF-8 sequence (or are one whole): the ranges of each
// byte after a lead, as the standard's table gives them.
bool starts_sequence(std::string_view bytes) {
    struct Row {
        unsigned char lead_low, lead_high, second_low, second_high;
        std::size_t length;
    };
    static constexpr Row kRows[] = {
        {0x00, 0x7f, 0, 0, 1},       {0xc2, 0xdf, 0x80, 0xbf, 2}, {0xe0, 0xe0, 0xa0, 0xbf, 3},
        {0xe1, 0xec, 0x80, 0xbf, 3}, {0xed, 0xed, 0x80, 0x9f, 3}, {0xee, 0xef, 0x80, 0xbf, 3},
        {0xf0, 0xf0, 0x90, 0xbf, 4}, {0xf1, 0xf3, 0x80, 0xbf, 4}, {0xf4, 0xf4, 0x80, 0x8f, 4},
    };
    const auto lead = static_cast<unsigned char>(bytes[0]);
    for (const Row& row : kRows) {
        if (lead < row.lead_low || lead > row.lead_high) {
            continue;
        }
        if (bytes.size() > row.length) {
            return false;
        }
        for (std::size_t k = 1; k < bytes.size(); ++k) {
            const auto b = static_cast<unsigned char>(bytes[k]);
            const unsigned char low = k == 1 ? row.second_low : 0x80;
            const unsigned char high = k == 1 ? row.second_high : 0xbf;
            if (b < low || b > high) {
                return false;
            }
        }
        return true;
    }
    return false;
}

bool whole_sequence(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    return bytes.size() == length && starts_sequence(bytes);
}

struct Step {
    std::size_t at;
    platform::Utf8Char ch;
};

// The characters of `s` as decode_utf8_at steps through them, each checked against the table.
std::vector<Step> steps_of(std::string_view s) {
    std::vector<Step> steps;
    for (std::size_t i = 0; i < s.size();) {
        const platform::Utf8Char ch = platform::decode_utf8_at(s, i);
        check(ch.len >= 1 && ch.len <= 4 && ch.len <= s.size() - i);
        const std::string_view bytes = s.substr(i, ch.len);
        if (ch.valid) {
            check(whole_sequence(bytes));
            std::string again;
            platform::append_utf8(again, ch.cp);
            check(again == bytes);
        } else {
            // The longest start of a valid sequence, or one byte where none starts.
            check(ch.cp == 0xfffd && !whole_sequence(bytes));
            check(ch.len == 1 || starts_sequence(bytes));
            check(i + ch.len == s.size() || !starts_sequence(s.substr(i, ch.len + 1)));
        }
        steps.push_back({i, ch});
        i += ch.len;
    }
    return steps;
}

bool white(const platform::Utf8Char& ch) {
    return ch.valid && text::is_white_space(ch.cp);
}

std::size_t count_of(std::string_view s, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = s.find(piece); at != std::string_view::npos; at = s.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

void check_trim(std::string_view s, const std::vector<Step>& steps) {
    const std::string_view t = text::trim(s);
    check(t.data() >= s.data() && t.data() + t.size() <= s.data() + s.size());
    const auto begin = static_cast<std::size_t>(t.data() - s.data());
    const std::size_t end = begin + t.size();
    check(text::is_blank(s) == t.empty());
    for (const Step& step : steps) {
        const bool kept = step.at >= begin && step.at < end;
        check(kept || step.at + step.ch.len <= begin || step.at >= end);  // whole characters
        check(kept || white(step.ch));                                    // only white space
    }
    if (!t.empty()) {
        check(!white(platform::decode_utf8_at(s, begin)));
        const auto last = std::find_if(steps.rbegin(), steps.rend(),
                                       [&](const Step& step) { return step.at < end; });
        check(last != steps.rend() && last->at + last->ch.len == end && !white(last->ch));
    }
    check(text::trim(t) == t);
}

void check_lower(std::string_view s, const std::vector<Step>& steps, bool valid) {
    const std::string lowered = text::to_lower(s);
    check(text::is_valid_utf8(lowered) == valid);
    // One character for one, İ for two (i and a combining dot above).
    check(text::code_point_count(lowered) == steps.size() + count_of(s, "\u0130"));
    // Bytes that are not UTF-8 stay as they are: repaired before or after, the same.
    check(platform::lossy_utf8(lowered) == text::to_lower(platform::lossy_utf8(s)));
    std::string ascii;
    for (const char c : s) {
        if (static_cast<unsigned char>(c) < 0x80) {
            ascii += c;
        }
    }
    check(text::to_lower(ascii) == platform::lower_ascii(ascii));
    const std::string_view half = s.substr(0, s.size() / 2);
    const std::string_view rest = s.substr(s.size() / 2);
    check(platform::ascii_iequals(half, rest) ==
          (platform::lower_ascii(half) == platform::lower_ascii(rest)));
}

void check_body(std::string_view s) {
    static constexpr std::string_view kTypes[] = {
        "",
        "application/json; charset=utf-8",
        "text/plain; charset=UTF-16",
        "text/plain;charset=utf-16be",
        "text/html; charset=\"windows-1251\"",
        "text/plain; charset=ISO-8859-1",
        "text/plain; charset=koi8-r",
    };
    for (const std::string_view type : kTypes) {
        check(text::is_valid_utf8(vozor::api::decode_body_text(s, type)));
    }
    check(text::is_valid_utf8(vozor::api::decode_body_text(s, s)));
    if (!s.starts_with("\xEF\xBB\xBF") && !s.starts_with("\xFF\xFE") &&
        !s.starts_with("\xFE\xFF")) {
        check(vozor::api::decode_body_text(s, "") == platform::lossy_utf8(s));
    }
}

void check_percent(std::string_view s) {
    const std::string encoded = vozor::api::percent_encode(s);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            check(i + 2 < encoded.size());
            const std::string hex = encoded.substr(i + 1, 2);
            check(hex.find_first_not_of("0123456789ABCDEF") == std::string::npos);
            decoded += static_cast<char>(std::stoi(hex, nullptr, 16));
            i += 2;
        } else {
            check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_' || c == '~');
            decoded += c;
        }
    }
    check(decoded == s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    const std::vector<Step> steps = steps_of(s);
    bool valid = true;
    std::size_t bad = 0;
    for (const Step& step : steps) {
        valid = valid && step.ch.valid;
        bad += step.ch.valid ? 0 : 1;
    }
    check(text::is_valid_utf8(s) == valid);
    check(text::code_point_count(s) == steps.size());

    // The repair: valid, as many characters, one U+FFFD more for each ill-formed part.
    const std::string repaired = platform::lossy_utf8(s);
    check(text::is_valid_utf8(repaired) && (repaired == s) == valid);
    check(text::code_point_count(repaired) == steps.size());
    check(count_of(repaired, "\uFFFD") == count_of(s, "\uFFFD") + bad);
    check(platform::lossy_utf8(repaired) == repaired);

    // The first n characters: whole ones, as many as asked where there are.
    std::set<std::size_t> boundaries{s.size()};
    for (const Step& step : steps) {
        boundaries.insert(step.at);
    }
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{1}, steps.size() / 2, steps.size(), steps.size() + 1}) {
        const std::string_view first = text::first_code_points(s, n);
        check(first.data() == s.data() && boundaries.contains(first.size()));
        check(text::code_point_count(first) == std::min(n, steps.size()));
    }

    check_trim(s, steps);
    check_lower(s, steps, valid);
    check_body(s);
    check_percent(s);
    return 0;
}
