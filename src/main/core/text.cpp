/*
 * Checks, trims, counts, cuts and lower-cases UTF-8 text with a decoder and an encoder of its own.
 * The public functions step through the bytes by the len that decode_at returns, which is 1 for a
 * bad byte, so they move forward on any input. Bad bytes are not replaced: trimming and cutting
 * return views of the caller's bytes, and to_lower copies a bad byte as it is.
 */
#include "main/core/text.h"

#include <locale.h>
#include <wctype.h>

#include <optional>

namespace vozor::text {
namespace {

// `valid` alone tells a bad byte from text: cp is U+FFFD for a bad byte, but a properly encoded
// U+FFFD gives the same cp with `valid` true.
struct Decoded {
    char32_t cp;
    std::size_t len;
    bool valid;
};

// One character at `i`: a valid sequence, or a single bad byte.
Decoded decode_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t min = 0;
    if (c < 0x80) {
        return {c, 1, true};
    }
    // The leading one bits of the first byte give the length. `min` is the smallest code point
    // that needs that length, kept for the overlong check below.
    if ((c & 0xe0) == 0xc0) {
        len = 2;
        min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        len = 3;
        min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        len = 4;
        min = 0x10000;
    } else {
        return {0xfffd, 1, false};
    }
    if (i + len > s.size()) {
        return {0xfffd, 1, false};
    }
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4. For the
    // bytes e2 82 ac, cp goes from 0x2 to 0x82 to 0x20ac.
    char32_t cp = c & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xc0) != 0x80) {
            // Only the lead byte is given up, and the next call starts at the byte after it. So e2
            // 82 followed by "A" reads as three characters: two bad bytes and the letter.
            return {0xfffd, 1, false};
        }
        cp = (cp << 6) | (cc & 0x3f);
    }
    // Refuses overlong forms (c0 80 would give 0, below 0x80), values past the end of Unicode, and
    // surrogates, which UTF-8 may not encode.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        return {0xfffd, 1, false};
    }
    return {cp, len, true};
}

// The reverse of decode_at, without a range check of its own, so cp must be a valid code point.
// 0xe9 becomes c3 a9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Created on the first call and never freed; null when the system lacks the locale, which to_lower
// checks for.
locale_t utf8_locale() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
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
        const Decoded d = decode_at(s, begin);
        if (!d.valid || !is_white_space(d.cp)) {
            break;
        }
        begin += d.len;
    }
    // Scan forward so multi-byte characters are read whole; remember the last non-space end.
    std::size_t end = begin;
    for (std::size_t i = begin; i < s.size();) {
        const Decoded d = decode_at(s, i);
        i += d.len;
        if (!d.valid || !is_white_space(d.cp)) {
            // `end` moves only past text, so inner white space is kept and a trailing run is left
            // out. A bad byte counts as text.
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
        i += decode_at(s, i).len;
    }
    return n;
}

std::string_view first_code_points(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    // Stops at whichever comes first, n characters or the end of s, and so never cuts inside a
    // valid sequence.
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        i += decode_at(s, i).len;
    }
    return s.substr(0, i);
}

std::string to_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const locale_t loc = utf8_locale();
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        if (!d.valid) {
            out += s[i];
        } else if (d.cp == 0x130) {
            out += "i\xcc\x87";  // İ lowers to i with a combining dot above
        } else if (loc != static_cast<locale_t>(0)) {
            // Lowering may change the byte length of a character, so the space reserved above is
            // only an estimate.
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(d.cp), loc)));
        } else {
            append_utf8(out, d.cp < 0x80 && d.cp >= 'A' && d.cp <= 'Z' ? d.cp + 32 : d.cp);
        }
        i += d.len;
    }
    return out;
}

}  // namespace vozor::text
