/*
 * Converts text between the forms that HTTP needs: bytes to percent escapes, response bodies to
 * UTF-8, and file names to media types. Body decoding picks one decoder, first by byte order mark,
 * then by the charset in the content type, and otherwise reads the bytes as UTF-8. Malformed input
 * does not make a decoder fail; what can't be mapped becomes U+FFFD. The functions keep no state
 * between calls.
 */
#include "api/text_util.h"

#include <array>
#include <cstdint>
#include <utility>

#include "core/text.h"
#include "platform/ascii.h"
#include "platform/utf8.h"

namespace vozor::api {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

using platform::append_utf8;
using platform::lossy_utf8;
using platform::lower_ascii;

// Indexed by byte minus 0x80, so the order and the count of 128 must stay exact. The unassigned
// byte 0x98 holds U+FFFD.
constexpr std::array<char16_t, 128> kWindows1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Covers bytes 0x80 to 0x9F only, the range where Windows-1252 differs from Latin-1. Five
// unassigned bytes hold U+FFFD.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

std::string decode_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    auto unit = [&](std::size_t at) -> char16_t {
        // Plain char may be signed; without the cast a byte such as 0xD8 would be sign-extended
        // and spoil the combined unit.
        auto b0 = static_cast<unsigned char>(bytes[at]);
        auto b1 = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char16_t>(little_endian ? (b1 << 8) | b0 : (b0 << 8) | b1);
    };
    while (i + 1 < bytes.size()) {
        char16_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < bytes.size()) {
                char16_t next = unit(i);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    i += 2;
                    // Each half of the pair gives 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10)
                    // + 0x200 = 0x1F600.
                    append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                    continue;
                }
            }
            // Only the lone high surrogate has been consumed. The unit after it is decoded on the
            // next turn, so a normal character there is not lost.
            append_utf8(out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, u);
        }
    }
    // An odd byte count leaves one byte that can't form a unit; it becomes a single replacement
    // character.
    if (i < bytes.size()) {
        append_utf8(out, kReplacement);
    }
    return out;
}

std::string decode_single_byte(std::string_view bytes, bool cyrillic) {
    std::string out;
    // Two bytes fit a Cyrillic letter. Signs such as U+20AC take three, in which case the string
    // may grow.
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (cyrillic) {
            // Byte 0xC0 gives index 64, which is U+0410.
            append_utf8(out, kWindows1251[b - 0x80]);
        } else if (b < 0xA0) {
            append_utf8(out, kWindows1252High[b - 0x80]);
        } else {
            // From 0xA0 up the byte value equals the code point.
            append_utf8(out, b);
        }
    }
    return out;
}

// Returns the charset in lower case, or an empty string when there is none. The value ends at the
// next semicolon, or at the end of the text, and loses its quotes: text/html; Charset="UTF-8"; a=b
// gives utf-8.
std::string charset_of(std::string_view content_type) {
    std::string lowered = lower_ascii(content_type);
    auto at = lowered.find("charset=");
    if (at == std::string::npos) {
        return {};
    }
    std::string_view value = std::string_view(lowered).substr(at + 8);
    auto end = value.find(';');
    value = text::trim(value.substr(0, end));
    // The size test keeps a lone quote, which is both front and back, from making size() - 2 wrap
    // around.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

}  // namespace

// Works byte by byte, so a UTF-8 character becomes several escapes. A slash is escaped too: encode
// path segments one at a time, not a joined path.
std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High four bits first: 0x2F becomes %2F.
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

std::string decode_body_text(std::string_view bytes, std::string_view content_type) {
    // A byte order mark outranks the declared charset and is cut off, so it doesn't appear in the
    // text.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return lossy_utf8(bytes.substr(3));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return decode_utf16(bytes.substr(2), true);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return decode_utf16(bytes.substr(2), false);
    }
    std::string charset = charset_of(content_type);
    // Without a mark, plain "utf-16" is read as little-endian.
    if (charset == "utf-16le" || charset == "utf-16") {
        return decode_utf16(bytes, true);
    }
    if (charset == "utf-16be") {
        return decode_utf16(bytes, false);
    }
    if (charset == "windows-1251" || charset == "cp1251" || charset == "x-cp1251") {
        return decode_single_byte(bytes, true);
    }
    // Latin-1 and ASCII labels share the Windows-1252 decoder, so byte 0x80 gives U+20AC and not a
    // control character.
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" ||
        charset == "us-ascii" || charset == "ascii") {
        return decode_single_byte(bytes, false);
    }
    // Reached for UTF-8, for a missing charset and for names not listed above.
    return lossy_utf8(bytes);
}

std::string guess_media_type(std::string_view file_name) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"7z", "application/x-7z-compressed"},
        {"avi", "video/x-msvideo"},
        {"bmp", "image/bmp"},
        {"csv", "text/csv"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"gif", "image/gif"},
        {"gz", "application/gzip"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"ico", "image/x-icon"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"json", "application/json"},
        {"log", "text/plain"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"odp", "application/vnd.oasis.opendocument.presentation"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"rar", "application/vnd.rar"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"tar", "application/x-tar"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"txt", "text/plain"},
        {"wav", "audio/wav"},
        {"webp", "image/webp"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"xml", "text/xml"},
        {"zip", "application/zip"},
    };
    auto dot = file_name.rfind('.');
    // The test also covers a name ending in a dot, where no extension follows.
    if (dot == std::string_view::npos || dot + 1 >= file_name.size()) {
        return "application/octet-stream";
    }
    // The table keys are lower case, so "SCAN.PDF" needs this to match. Only the part after the
    // last dot counts: "a.tar.gz" is looked up as gz.
    std::string extension = text::to_lower(file_name.substr(dot + 1));
    for (const auto& [ext, type] : kTypes) {
        if (ext == extension) {
            return std::string(type);
        }
    }
    return "application/octet-stream";
}

}  // namespace vozor::api
