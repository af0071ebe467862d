#pragma once

// Lenient UTF-8 stepping shared by the text helpers: a valid sequence is one character, any
// other byte (bad lead, stray or missing continuation, overlong form, surrogate, beyond
// U+10FFFF) is a character of its own that reads as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace vozor::platform {

struct Utf8Char {
    char32_t cp;      // U+FFFD when not valid
    std::size_t len;  // bytes taken: 1 when not valid
    bool valid;
};

// The character that starts at byte `i` (< s.size()).
inline Utf8Char decode_utf8_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t min = 0;
    if (c < 0x80) {
        return {c, 1, true};
    }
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
    char32_t cp = c & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xc0) != 0x80) {
            return {0xfffd, 1, false};
        }
        cp = (cp << 6) | (cc & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        return {0xfffd, 1, false};
    }
    return {cp, len, true};
}

// The bytes as UTF-8 text: valid sequences are copied, every other byte
// becomes U+FFFD.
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
