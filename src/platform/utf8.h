#pragma once

// Lenient UTF-8 stepping shared by the text helpers: a valid sequence is one character; an
// ill-formed one (bad lead, stray or missing continuation, overlong form, surrogate, beyond
// U+10FFFF) is one character per maximal subpart, the longest start of a valid sequence, or
// one byte where no valid sequence starts, and reads as U+FFFD. This is the Unicode and
// WHATWG replacement rule: "\xE2\x82" is one U+FFFD, "\xC0\xAF" two.

#include <cstddef>
#include <string>
#include <string_view>

namespace vozor::platform {

struct Utf8Char {
    char32_t cp;      // U+FFFD when not valid
    std::size_t len;  // bytes taken: the maximal subpart (at least 1) when not valid
    bool valid;
};

// The character that starts at byte `i` (< s.size()).
inline Utf8Char decode_utf8_at(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t len = 0;
    char32_t cp = 0;
    // The range of the second byte; the later ones are 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        len = 2;
        cp = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        len = 3;
        cp = lead & 0x0f;
        low = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong form
        high = lead == 0xed ? 0x9f : 0xbf;  // no surrogate
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        len = 4;
        cp = lead & 0x07;
        low = lead == 0xf0 ? 0x90 : 0x80;   // no overlong form
        high = lead == 0xf4 ? 0x8f : 0xbf;  // nothing beyond U+10FFFF
    } else {
        return {0xfffd, 1, false};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            return {0xfffd, k, false};
        }
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf)) {
            return {0xfffd, k, false};
        }
        cp = (cp << 6) | (c & 0x3f);
    }
    return {cp, len, true};
}

// The bytes as UTF-8 text: valid sequences are copied, every maximal ill-formed subpart
// becomes one U+FFFD.
inline std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char ch = decode_utf8_at(bytes, i);
        if (ch.valid) {
            out.append(bytes.substr(i, ch.len));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += ch.len;
    }
    return out;
}

// Appends `cp` (at most U+10FFFF) encoded as UTF-8.
inline void append_utf8(std::string& out, char32_t cp) {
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

}  // namespace vozor::platform
