/*
 * Walks UTF-8 text one character at a time to check, trim, count, cut and lower-case it. Each loop
 * takes a character from decode_utf8_at and moves on by its len, so an index stays on a character
 * boundary and ill-formed bytes are stepped over. trim and first_code_points return views into the
 * caller's bytes, which must outlive them, while to_lower builds a new string.
 */
#include "core/text.h"

#include <locale.h>
#include <wctype.h>

#include <optional>

#include "platform/utf8.h"

namespace vozor::text {
namespace {

using platform::append_utf8;
using platform::decode_utf8_at;
using platform::Utf8Char;

// Made once and kept for the life of the process. When the system has no such locale the null
// result is kept as well, and to_lower then changes ASCII letters only.
locale_t utf8_locale() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char d = decode_utf8_at(s, i);
        if (!d.valid) {
            return false;
        }
        i += d.len;
    }
    return true;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const Utf8Char d = decode_utf8_at(s, begin);
        if (!d.valid || !is_white_space(d.cp)) {
            break;
        }
        begin += d.len;
    }
    // Scan forward so multi-byte characters are read whole; remember the last non-space end.
    std::size_t end = begin;
    for (std::size_t i = begin; i < s.size();) {
        const Utf8Char d = decode_utf8_at(s, i);
        i += d.len;
        // Ill-formed bytes count as text, so they survive at either end. For " a b " begin is 1
        // and end moves to 2, stays there over the inner space, then moves to 4, which gives "a
        // b".
        if (!d.valid || !is_white_space(d.cp)) {
            end = i;
        }
    }
    return s.substr(begin, end - begin);
}

bool is_blank(std::string_view s) {
    return trim(s).empty();
}

std::size_t code_point_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        i += decode_utf8_at(s, i).len;
    }
    return n;
}

std::string_view first_code_points(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        i += decode_utf8_at(s, i).len;
    }
    return s.substr(0, i);
}

std::string to_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const locale_t loc = utf8_locale();
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char d = decode_utf8_at(s, i);
        if (!d.valid) {
            out.append(s.substr(i, d.len));
        } else if (d.cp == 0x130) {
            out += "i\xcc\x87";  // İ lowers to i with a combining dot above
        } else if (loc != static_cast<locale_t>(0)) {
            // towlower_l maps one code point to one code point, so U+0130, whose lower case has
            // two, is handled above.
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(d.cp), loc)));
        } else {
            append_utf8(out, d.cp < 0x80 && d.cp >= 'A' && d.cp <= 'Z' ? d.cp + 32 : d.cp);
        }
        i += d.len;
    }
    return out;
}

}  // namespace vozor::text
