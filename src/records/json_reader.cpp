/*
 * Reads JSON text in a single forward pass through a cursor over the caller's bytes, filling typed
 * values directly or stepping over values nobody wants. Readers look at the next token with
 * peek_token, consume it through string, number or literal routines, and return false once
 * something is wrong. The cursor keeps the first failure with its byte offset, and take_failure
 * turns that into a line and column and clears it. Strings with escapes are decoded into one
 * scratch buffer shared by the cursor, so decoded text must be copied before the next string is
 * decoded. Building a JsonValue recurses under a depth budget, while skipping keeps its own
 * bracket stack.
 */
#include "records/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/utf8.h"
#include "records/record_reading.h"

namespace vozor {

namespace {

// Takes int so that the -1 which peek_token gives at the end of the text can be passed in and is
// simply not a digit.
constexpr bool is_digit(int b) noexcept {
    return b >= '0' && b <= '9';
}

// Gives -1 for a byte that is no hex digit; callers test for a negative result before shifting the
// value in.
int hex_value(unsigned char b) noexcept {
    if (b >= '0' && b <= '9') {
        return b - '0';
    }
    if (b >= 'a' && b <= 'f') {
        return b - 'a' + 10;
    }
    if (b >= 'A' && b <= 'F') {
        return b - 'A' + 10;
    }
    return -1;
}

// Length of the well-formed UTF-8 sequence at p (first byte >= 0x80), or 0.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) noexcept {
    // The lead byte range starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of
    // ASCII. A stray continuation byte or a lead above 0xF4 falls through to 0 as well.
    const unsigned char b0 = p[0];
    const auto avail = static_cast<std::size_t>(end - p);
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        return avail >= 2 && cont(p[1]) ? 2 : 0;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (avail < 3 || !cont(p[1]) || !cont(p[2])) {
            return 0;
        }
        // After 0xE0 a second byte below 0xA0 would spell a code point under U+0800, which belongs
        // in two bytes. E0 80 80, for instance, would be an overlong zero.
        if (b0 == 0xE0 && p[1] < 0xA0) {
            return 0;
        }
        // 0xED followed by 0xA0 or more encodes U+D800 to U+DFFF, the surrogates, which are not
        // characters in UTF-8.
        if (b0 == 0xED && p[1] >= 0xA0) {
            return 0;
        }
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (avail < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) {
            return 0;
        }
        // The four-byte limits work the same way: 0xF0 needs a second byte of at least 0x90 to
        // reach U+10000, and 0xF4 one below 0x90 to stay within U+10FFFF.
        if (b0 == 0xF0 && p[1] < 0x90) {
            return 0;
        }
        if (b0 == 0xF4 && p[1] >= 0x90) {
            return 0;
        }
        return 4;
    }
    return 0;
}

using platform::append_utf8;

// Bytes that end the plain run of a string: '"', '\\', controls, and bytes >= 0x80.
inline std::uint64_t special_bytes(std::uint64_t w) noexcept {
    // Tests eight bytes at once. Subtracting 1 from a zero byte borrows and sets its high bit, so
    // after the XOR a matching quote or backslash shows up there; subtracting 0x20 does the same
    // for controls, and w itself flags bytes from 0x80 up. A borrow can also mark a byte above a
    // real hit by mistake, for example 0x20 just above 0x1F, so only the lowest set bit may be
    // relied on.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t slash = w ^ (ones * '\\');
    const std::uint64_t control = (w - ones * 0x20) & ~w;
    const std::uint64_t q = (quote - ones) & ~quote;
    const std::uint64_t s = (slash - ones) & ~slash;
    return (control | q | s | w) & highs;
}

// Skips, eight bytes at a time, bytes that need no look inside a string; stops at the first
// word holding a quote, a backslash, a control or a non-ASCII byte, on that byte, or fewer
// than eight bytes before the end.
inline const unsigned char* skip_plain_bytes(const unsigned char* p,
                                             const unsigned char* end) noexcept {
    // Whole words only, so the load never runs past end. The last seven bytes or fewer are left to
    // the caller, which must look at the byte it gets back and not assume it is special.
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t special = special_bytes(w);
        if (special != 0) {
            // The flag of byte k sits at bit 8k+7, so a hit in byte 2 gives 23 trailing zeros and
            // 23 / 8 = 2. This takes the lowest byte of the word as the first in memory, which
            // holds on little-endian machines. The test for zero has to come first, since
            // __builtin_ctzll is undefined for 0.
            return p + __builtin_ctzll(special) / 8;
        }
        p += 8;
    }
    return p;
}

// Characters that a quoted literal in a failure text writes as \u{..}.
bool is_unprintable(std::uint32_t cp) noexcept {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || cp == 0x61C || cp == 0x180E ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
           (cp >= 0xE000 && cp <= 0xF8FF);
}

// Needs a length of 2, 3 or 4 taken from utf8_sequence_length; it checks nothing itself, and any
// length other than 2 or 3 is decoded as four bytes.
std::uint32_t decode_utf8(const unsigned char* p, std::size_t len) noexcept {
    switch (len) {
        case 2:
            return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        case 3:
            return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        default:
            return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                   (p[3] & 0x3Fu);
    }
}

// The string as a quoted literal with its specials escaped; `text` is valid UTF-8.
std::string quoted_literal(std::string_view text) {
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    char hex[16];
    while (p < end) {
        std::size_t len = 1;
        std::uint32_t cp = *p;
        if (cp >= 0x80) {
            len = utf8_sequence_length(p, end);
            // A malformed byte is taken alone, with its own value as the code point, so the loop
            // still moves forward.
            if (len == 0) {
                len = 1;
            } else {
                cp = decode_utf8(p, len);
            }
        }
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (is_unprintable(cp)) {
                    auto r = std::to_chars(hex, hex + sizeof hex, cp, 16);
                    out += "\\u{";
                    out.append(hex, r.ptr);
                    out += "}";
                } else {
                    out.append(reinterpret_cast<const char*>(p), len);
                }
        }
        p += len;
    }
    out += "\"";
    return out;
}

// Shortest text that reads back to the same double; a whole number keeps ".0".
std::string format_double(double d) {
    char buf[64];
    // Scientific form without a precision gives the fewest digits that read back exactly. The text
    // is then split into sign, bare digits and exponent so the point can be placed anew: 1.5
    // arrives as 1.5e+00 and yields digits 15 and exponent 0. The values come from number() and
    // are finite, so the letter e is present.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    std::string out;
    if (!s.empty() && s.front() == '-') {
        out.push_back('-');
        s.remove_prefix(1);
    }
    const std::size_t e_at = s.find('e');
    std::string digits;
    for (char ch : s.substr(0, e_at)) {
        if (ch != '.') {
            digits.push_back(ch);
        }
    }
    int exponent = 0;
    std::string_view exp_text = s.substr(e_at + 1);
    // std::from_chars accepts a minus sign but no plus sign, so the plus has to go or the exponent
    // would stay 0.
    if (!exp_text.empty() && exp_text.front() == '+') {
        exp_text.remove_prefix(1);
    }
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // 10^(kk-1) <= value < 10^kk
    // kk is where the decimal point falls, counted from the first digit, and k is how many zeros
    // are missing before it. For 100 the digits are 1, the exponent is 2, kk is 3 and k is 2,
    // which gives 100.0. For 1.5 kk is 1 and k is -1, so the point goes inside the digits.
    const int k = kk - length;
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out += '.';
        // Small values get -kk zeros after the point: 0.001 has exponent -3, so kk is -2 and the
        // result is 0.001. The plain form reaches down to 0.00001; 0.000001 has kk -5 and is
        // written as 1e-6.
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        // At the other end 1e15 has kk 16 and is still written out in full, while 1e16 has kk 17
        // and takes the exponent form.
        out += digits[0];
        if (length > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

// Reads only the member of Number that belongs to its kind; the others need not have been set.
std::string describe_number(const JsonCursor::Number& n) {
    switch (n.kind) {
        case JsonCursor::Number::Kind::unsigned_integer:
            return "integer `" + std::to_string(n.u) + "`";
        case JsonCursor::Number::Kind::negative_integer:
            return "integer `" + std::to_string(n.i) + "`";
        case JsonCursor::Number::Kind::floating:
            break;
    }
    return "floating point `" + format_double(n.d) + "`";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    std::string out = "invalid type: ";
    out.append(found).append(", expected ").append(expected);
    return out;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    std::string out = "invalid value: ";
    out.append(found).append(", expected ").append(expected);
    return out;
}

// Separates two kinds of refusal. An integer outside the range of Int is an invalid_value, such as
// 2147483648 for int32 or -5 for uint64. Whatever number() classes as floating is a wrong_type,
// and that covers 1.0, -0 and integers too large for 64 bits. On failure out is left untouched.
template <class Int>
bool read_integer(JsonCursor& c, Int& out, std::string_view expected) {
    const int t = c.peek_token();
    // number() expects to stand on a minus sign or a digit, so any other token goes to
    // fail_invalid_type, which names what was found.
    if (t != '-' && !is_digit(t)) {
        return c.fail_invalid_type(expected);
    }
    JsonCursor::Number n;
    if (!c.number(n)) {
        return false;
    }
    using Limits = std::numeric_limits<Int>;
    switch (n.kind) {
        case JsonCursor::Number::Kind::unsigned_integer:
            // For uint64 the bound equals the largest value of n.u, so this test matters only for
            // the narrower and the signed types.
            if (n.u > static_cast<std::uint64_t>(Limits::max())) {
                return c.fail(ReadFailureKind::invalid_value,
                              invalid_value(describe_number(n), expected));
            }
            out = static_cast<Int>(n.u);
            return true;
        case JsonCursor::Number::Kind::negative_integer:
            // The comparison with Limits::min() is compiled only for signed types. number() never
            // reports zero as a negative integer, so for an unsigned type this case is out of
            // range by definition.
            if constexpr (!Limits::is_signed) {
                return c.fail(ReadFailureKind::invalid_value,
                              invalid_value(describe_number(n), expected));
            } else {
                if (n.i < static_cast<std::int64_t>(Limits::min())) {
                    return c.fail(ReadFailureKind::invalid_value,
                                  invalid_value(describe_number(n), expected));
                }
                out = static_cast<Int>(n.i);
                return true;
            }
        case JsonCursor::Number::Kind::floating:
            break;
    }
    return c.fail(ReadFailureKind::wrong_type, invalid_type(describe_number(n), expected));
}

// What is wrong, in the user's words.
std::string what_went_wrong(const ReadFailure& f) {
    // The field name is used only by the missing and duplicate kinds, which fail_field fills in.
    // The return after the switch covers a value that matches no enumerator.
    switch (f.kind) {
        case ReadFailureKind::not_json:
            return "текст не в формате JSON";
        case ReadFailureKind::truncated:
            return "текст обрывается";
        case ReadFailureKind::trailing_text:
            return "лишний текст после данных";
        case ReadFailureKind::too_deep:
            return "слишком глубокая вложенность";
        case ReadFailureKind::missing_field:
            return "нет поля «" + f.field + "»";
        case ReadFailureKind::duplicate_field:
            return "поле «" + f.field + "» повторяется";
        case ReadFailureKind::wrong_type:
            return "значение неверного типа";
        case ReadFailureKind::invalid_value:
            return "недопустимое значение";
        case ReadFailureKind::envelope_only:
            return "в ответе нет данных, только служебные поля";
    }
    return "текст не в формате JSON";
}

}  // namespace

// Line and column are meaningful only in a failure that came from take_failure, which computes
// them from the byte offset.
std::string ReadFailure::display() const {
    return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string ReadFailure::user_text() const {
    return what_went_wrong(*this) + " (строка " + std::to_string(line) + ", столбец " +
           std::to_string(column) + ")";
}

// Stores pointers into the text without copying it, so the text must outlive the cursor and every
// view that string_view_at returns into it.
JsonCursor::JsonCursor(std::string_view text) noexcept
    : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

// Returns false in every case, so a reader can record a failure and leave in one statement. The
// first failure wins: later calls while an outer reader unwinds change nothing. Pass peeked when
// the offending byte has been looked at but not consumed; the offset then counts it too. In {"a"
// 1} the 1 stands at offset 5 and is reported as column 6. At the end of the text there is no such
// byte, so nothing is added.
bool JsonCursor::fail(ReadFailureKind kind, std::string description, bool peeked) {
    if (failed_) {
        return false;
    }
    std::size_t pos = position();
    if (peeked && cur_ != end_) {
        ++pos;
    }
    failed_ = true;
    failure_.kind = kind;
    failure_.description = std::move(description);
    failure_position_ = std::min(pos, static_cast<std::size_t>(end_ - begin_));
    return false;
}

bool JsonCursor::fail_field(ReadFailureKind kind, std::string_view description,
                            std::string_view key) {
    // The check is repeated here, although fail() makes it too, because otherwise the field name
    // would be attached to an earlier, unrelated failure. The description passed in ends with an
    // opening backquote, and the closing one is added after the key.
    if (!failed_) {
        fail(kind, std::string(description).append(key).append("`"));
        failure_.field = key;
    }
    return false;
}

bool JsonCursor::fail_missing_field(std::string_view key) {
    return fail_field(ReadFailureKind::missing_field, "missing field `", key);
}

bool JsonCursor::fail_duplicate_field(std::string_view key) {
    return fail_field(ReadFailureKind::duplicate_field, "duplicate field `", key);
}

ReadFailure JsonCursor::take_failure() {
    ReadFailure f = std::move(failure_);
    f.line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < failure_position_; ++i) {
        if (begin_[i] == '\n') {
            ++f.line;
            line_start = i + 1;
        }
    }
    f.column = failure_position_ - line_start;
    failed_ = false;
    failure_ = ReadFailure{};
    return f;
}

// Skips the four JSON whitespace bytes and stops on the token without consuming it, so repeated
// calls give the same answer. The cast to unsigned char keeps a byte such as 0xFF apart from -1,
// which means the end of the text.
int JsonCursor::peek_token() noexcept {
    while (cur_ != end_) {
        const char b = *cur_;
        if (b != ' ' && b != '\n' && b != '\t' && b != '\r') {
            return static_cast<unsigned char>(b);
        }
        ++cur_;
    }
    return -1;
}

// Takes one level from the depth budget before the bracket is consumed; a budget of N therefore
// admits N - 1 nested levels. A successful enter() is paired with leave() once the closing bracket
// has been read.
bool JsonCursor::enter() {
    if (remaining_depth_ <= 1) {
        return fail(ReadFailureKind::too_deep, "recursion limit exceeded", true);
    }
    --remaining_depth_;
    return true;
}

// The caller has already matched the first letter through peek_token, so the comparison starts at
// the second. A wrong letter is consumed before failing, to be included in the position. What
// follows the word is not examined: in nullx the x is left for whoever reads the next token.
bool JsonCursor::literal(std::string_view word) {
    ++cur_;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (cur_ == end_) {
            return fail(ReadFailureKind::truncated, "EOF while parsing a value");
        }
        if (*cur_ != word[i]) {
            ++cur_;
            return fail(ReadFailureKind::not_json, "expected ident");
        }
        ++cur_;
    }
    return true;
}

// Must be called with the cursor on the opening quote. Without escapes the result is a view
// straight into the input; with at least one it is a view of scratch_, which the next string with
// an escape overwrites, so callers copy it before reading on. With keep false, bytes from 0x80 up
// are passed over without a UTF-8 check, while escapes are still decoded and checked.
bool JsonCursor::string_view_at(std::string_view& out, bool keep) {
    const auto* p = reinterpret_cast<const unsigned char*>(cur_) + 1;
    const auto* end = reinterpret_cast<const unsigned char*>(end_);
    // run marks the start of the plain bytes not yet copied. For ab\ncd the first escape copies
    // ab, the decoded newline is added, run moves to the c, and the closing quote copies cd.
    const auto* run = p;
    bool escaped = false;
    auto at = [this](const unsigned char* q) { cur_ = reinterpret_cast<const char*>(q); };
    for (;;) {
        p = skip_plain_bytes(p, end);
        if (p == end) {
            at(end);
            return fail(ReadFailureKind::truncated, "EOF while parsing a string");
        }
        const unsigned char b = *p;
        if (b == '"') {
            if (escaped) {
                scratch_.append(reinterpret_cast<const char*>(run),
                                static_cast<std::size_t>(p - run));
                out = scratch_;
            } else {
                out = std::string_view(reinterpret_cast<const char*>(run),
                                       static_cast<std::size_t>(p - run));
            }
            at(p + 1);
            return true;
        }
        if (b == '\\') {
            // The buffer is cleared at the first escape of this string and not on entry, so a
            // string without escapes leaves the previous contents alone.
            if (!escaped) {
                scratch_.clear();
                escaped = true;
            }
            scratch_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            ++p;
            if (p == end) {
                at(end);
                return fail(ReadFailureKind::truncated, "EOF while parsing a string");
            }
            const unsigned char e = *p++;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    scratch_.push_back(static_cast<char>(e));
                    break;
                case 'b':
                    scratch_.push_back('\b');
                    break;
                case 'f':
                    scratch_.push_back('\f');
                    break;
                case 'n':
                    scratch_.push_back('\n');
                    break;
                case 'r':
                    scratch_.push_back('\r');
                    break;
                case 't':
                    scratch_.push_back('\t');
                    break;
                case 'u': {
                    // Reads exactly four hex digits. With fewer than four bytes left the text
                    // counts as truncated, whatever those bytes are; a bad digit is consumed first
                    // so that the position covers it.
                    auto hex4 = [&](std::uint32_t& v) {
                        if (end - p < 4) {
                            at(end);
                            return fail(ReadFailureKind::truncated, "EOF while parsing a string");
                        }
                        v = 0;
                        for (int i = 0; i < 4; ++i) {
                            const int h = hex_value(*p++);
                            if (h < 0) {
                                at(p);
                                return fail(ReadFailureKind::not_json, "invalid escape");
                            }
                            v = (v << 4) | static_cast<std::uint32_t>(h);
                        }
                        return true;
                    };
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) {
                        return false;
                    }
                    // A low surrogate may only follow a high one, so one in first place has
                    // nothing to combine with.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        at(p);
                        return fail(ReadFailureKind::not_json,
                                    "lone leading surrogate in hex escape");
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        for (unsigned char want : {'\\', 'u'}) {
                            if (p == end) {
                                at(end);
                                return fail(ReadFailureKind::truncated,
                                            "EOF while parsing a string");
                            }
                            if (*p != want) {
                                at(p);
                                return fail(ReadFailureKind::not_json,
                                            "unexpected end of hex escape", true);
                            }
                            ++p;
                        }
                        std::uint32_t low = 0;
                        if (!hex4(low)) {
                            return false;
                        }
                        if (low < 0xDC00 || low > 0xDFFF) {
                            at(p);
                            return fail(ReadFailureKind::not_json,
                                        "lone leading surrogate in hex escape");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(scratch_, cp);
                    break;
                }
                default:
                    at(p);
                    return fail(ReadFailureKind::not_json, "invalid escape");
            }
            run = p;
            continue;
        }
        // JSON wants control characters inside a string to be escaped, so a raw line break or tab
        // is refused.
        if (b < 0x20) {
            at(p + 1);
            return fail(ReadFailureKind::not_json,
                        "control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (b >= 0x80) {
            // With the check on, the whole sequence is stepped over at once. Without it, going
            // byte by byte is enough, since continuation bytes are 0x80 or more and cannot be
            // taken for a quote or a backslash.
            if (keep) {
                const std::size_t len = utf8_sequence_length(p, end);
                if (len == 0) {
                    at(p + 1);
                    return fail(ReadFailureKind::not_json, "invalid unicode code point");
                }
                p += len;
            } else {
                ++p;
            }
            continue;
        }
        // An ordinary byte among the last few, where skip_plain_bytes had no full word to test.
        ++p;
    }
}

bool JsonCursor::skip_string() {
    const auto* p = reinterpret_cast<const unsigned char*>(cur_) + 1;
    const auto* end = reinterpret_cast<const unsigned char*>(end_);
    auto at = [this](const unsigned char* q) { cur_ = reinterpret_cast<const char*>(q); };
    for (;;) {
        p = skip_plain_bytes(p, end);
        if (p == end) {
            at(end);
            return fail(ReadFailureKind::truncated, "EOF while parsing a string");
        }
        // The byte is consumed before it is judged, so the failures below report a position that
        // already includes it.
        const unsigned char b = *p++;
        if (b == '"') {
            at(p);
            return true;
        }
        if (b == '\\') {
            if (p == end) {
                at(end);
                return fail(ReadFailureKind::truncated, "EOF while parsing a string");
            }
            const unsigned char e = *p++;
            if (e == 'u') {
                if (end - p < 4) {
                    at(end);
                    return fail(ReadFailureKind::truncated, "EOF while parsing a string");
                }
                for (int i = 0; i < 4; ++i) {
                    if (hex_value(*p++) < 0) {
                        at(p);
                        return fail(ReadFailureKind::not_json, "invalid escape");
                    }
                }
            } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) ==
                       std::string_view::npos) {
                at(p);
                return fail(ReadFailureKind::not_json, "invalid escape");
            }
        } else if (b < 0x20) {
            at(p);
            return fail(ReadFailureKind::not_json,
                        "control character (\\u0000-\\u001F) found while parsing a string");
        }
    }
}

// Must be called with the cursor on a minus sign or a digit, as the first byte is read without an
// end check. Checks the JSON grammar by hand, since std::from_chars alone would accept forms that
// JSON forbids, such as 012. With convert false it only moves past the number and leaves out
// unset.
bool JsonCursor::number(Number& out, bool convert) {
    const char* p = cur_;
    const char* start = p;
    bool negative = false;
    auto stop = [this](const char* q) { cur_ = q; };
    if (*p == '-') {
        negative = true;
        ++p;
        if (p == end_) {
            stop(p);
            return fail(ReadFailureKind::truncated, "EOF while parsing a value");
        }
        if (!is_digit(*p)) {
            stop(p);
            return fail(ReadFailureKind::not_json, "invalid number", true);
        }
    }
    std::uint64_t value = 0;
    bool overflow = false;
    const char* int_start = p;
    // A zero may stand alone or before a fraction or exponent, but not before another digit.
    if (*p == '0') {
        ++p;
        if (p != end_ && is_digit(*p)) {
            stop(p);
            return fail(ReadFailureKind::not_json, "invalid number", true);
        }
    } else {
        while (p != end_ && is_digit(*p)) {
            const auto d = static_cast<std::uint64_t>(*p - '0');
            // Asks whether value * 10 + d still fits without computing it. 18446744073709551615
            // passes, as 1844674407370955161 equals the bound for the digit 5; with a final 6 the
            // bound is one lower and overflow is set. From then on value means nothing, and the
            // number is converted as floating.
            if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
                overflow = true;
            } else {
                value = value * 10 + d;
            }
            ++p;
        }
    }
    const char* int_end = p;
    // The bounds of the integer and fraction digits are kept for the range decision at the end;
    // without a fraction its range is empty.
    const char* frac_start = p;
    const char* frac_end = p;
    bool floating = false;
    std::int64_t exponent = 0;
    if (p != end_ && *p == '.') {
        floating = true;
        ++p;
        if (p == end_) {
            stop(p);
            return fail(ReadFailureKind::truncated, "EOF while parsing a value");
        }
        if (!is_digit(*p)) {
            stop(p);
            return fail(ReadFailureKind::not_json, "invalid number", true);
        }
        frac_start = p;
        while (p != end_ && is_digit(*p)) {
            ++p;
        }
        frac_end = p;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
        floating = true;
        ++p;
        bool exp_negative = false;
        if (p != end_ && (*p == '+' || *p == '-')) {
            exp_negative = *p == '-';
            ++p;
        }
        if (p == end_) {
            stop(p);
            return fail(ReadFailureKind::truncated, "EOF while parsing a value");
        }
        if (!is_digit(*p)) {
            stop(p);
            return fail(ReadFailureKind::not_json, "invalid number", true);
        }
        while (p != end_ && is_digit(*p)) {
            // Further exponent digits are consumed but no longer counted past this size, which
            // keeps the sum from overflowing on absurdly long exponents; it is far beyond the
            // range of a double either way.
            if (exponent < 1'000'000'000'000LL) {
                exponent = exponent * 10 + (*p - '0');
            }
            ++p;
        }
        if (exp_negative) {
            exponent = -exponent;
        }
    }
    stop(p);
    if (!convert) {
        return true;
    }
    if (!floating && !overflow) {
        if (!negative) {
            out.kind = Number::Kind::unsigned_integer;
            out.u = value;
            return true;
        }
        // The magnitude of the smallest int64, 2^63, is one more than the largest positive value,
        // so it cannot be negated after a cast and is mapped to min() directly.
        // -9223372036854775809 goes past it and becomes floating. Zero is excluded so that -0 also
        // goes on to the floating branch and keeps its sign.
        constexpr auto limit =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        if (value != 0 && value <= limit) {
            out.kind = Number::Kind::negative_integer;
            out.i = value == limit ? std::numeric_limits<std::int64_t>::min()
                                   : -static_cast<std::int64_t>(value);
            return true;
        }
    }
    out.kind = Number::Kind::floating;
    double d = 0.0;
    // Converts the whole text again from the sign onward, so the double is correctly rounded and
    // not built from the truncated digits above.
    const auto r = std::from_chars(start, p, d);
    // std::from_chars reports too large and too small alike, so the position of the first non-zero
    // digit is added to the exponent. 1e400 gives 0 + 400 and fails as out of range; 0.001e-400
    // gives -3 - 400 and becomes zero with the sign kept.
    if (r.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the leading significant digit tells overflow from underflow.
        std::int64_t magnitude = 0;
        bool found = false;
        for (const char* q = int_start; q != int_end; ++q) {
            if (*q != '0') {
                magnitude = (int_end - q) - 1;
                found = true;
                break;
            }
        }
        if (!found) {
            for (const char* q = frac_start; q != frac_end; ++q) {
                if (*q != '0') {
                    magnitude = -((q - frac_start) + 1);
                    found = true;
                    break;
                }
            }
        }
        if (found && magnitude + exponent >= 0) {
            return fail(ReadFailureKind::invalid_value, "number out of range");
        }
        d = negative ? -0.0 : 0.0;
    }
    out.d = d;
    return true;
}

// Reads the unwanted value before complaining about its type, so that broken JSON is reported as
// broken: nope where a string is expected fails as not_json, while null fails as wrong_type.
// Scalars are consumed, and the position lies behind them; for a list or object only the opening
// bracket is looked at.
bool JsonCursor::fail_invalid_type(std::string_view expected) {
    const int t = peek_token();
    switch (t) {
        case -1:
            return fail(ReadFailureKind::truncated, "EOF while parsing a value", true);
        case 'n':
            if (!literal("null")) {
                return false;
            }
            return fail(ReadFailureKind::wrong_type, invalid_type("null", expected));
        case 't':
        case 'f': {
            const bool value = t == 't';
            if (!literal(value ? "true" : "false")) {
                return false;
            }
            return fail(ReadFailureKind::wrong_type,
                        invalid_type(value ? "boolean `true`" : "boolean `false`", expected));
        }
        case '"': {
            std::string_view s;
            // The UTF-8 check is on here because quoted_literal expects valid text.
            if (!string_view_at(s, true)) {
                return false;
            }
            return fail(ReadFailureKind::wrong_type,
                        invalid_type("string " + quoted_literal(s), expected));
        }
        case '[':
            return fail(ReadFailureKind::wrong_type, invalid_type("sequence", expected), true);
        case '{':
            return fail(ReadFailureKind::wrong_type, invalid_type("map", expected), true);
        default:
            break;
    }
    if (t == '-' || is_digit(t)) {
        Number n;
        if (!number(n)) {
            return false;
        }
        return fail(ReadFailureKind::wrong_type, invalid_type(describe_number(n), expected));
    }
    return fail(ReadFailureKind::not_json, "expected value", true);
}

namespace records_internal {

// Only a count of exactly one takes the singular: position 2 with three fields ends in "with 3
// elements".
std::string invalid_length_text(std::size_t position, std::string_view name, std::size_t fields) {
    std::string out = "invalid length " + std::to_string(position) + ", expected struct ";
    out.append(name).append(" with ").append(std::to_string(fields));
    out += fields == 1 ? " element" : " elements";
    return out;
}

bool is_envelope_marker(std::string_view key) noexcept {
    const EnvelopeField f = match_envelope_field(key);
    // A key that matches message is an envelope field and yet gives false, so its presence alone
    // does not mark an object as an envelope.
    return f != EnvelopeField::none && f != EnvelopeField::message;
}

bool read_into(JsonCursor& c, std::string& out) {
    if (c.peek_token() != '"') {
        return c.fail_invalid_type("a string");
    }
    std::string_view s;
    if (!c.string_view_at(s, true)) {
        return false;
    }
    // Copies the text, since the view points either into the input or into the scratch buffer that
    // later strings reuse.
    out.assign(s);
    return true;
}

bool read_into(JsonCursor& c, bool& out) {
    const int t = c.peek_token();
    if (t == 't' || t == 'f') {
        // Set from the first letter before the rest of the word is checked, so out counts only
        // when the call returns true.
        out = t == 't';
        return c.literal(out ? "true" : "false");
    }
    return c.fail_invalid_type("a boolean");
}

// The last argument is the type name that appears in a failure: 3000000000 read as int32 gives
// "invalid value: integer `3000000000`, expected i32".
bool read_into(JsonCursor& c, std::int64_t& out) {
    return read_integer(c, out, "i64");
}
bool read_into(JsonCursor& c, std::int32_t& out) {
    return read_integer(c, out, "i32");
}
bool read_into(JsonCursor& c, std::uint64_t& out) {
    return read_integer(c, out, "u64");
}

// Builds a whole tree, calling itself for every element and member; enter() bounds that recursion,
// and with it the use of the call stack. On failure out may hold a partly built value, so only a
// true result makes it usable.
bool read_into(JsonCursor& c, JsonValue& out) {
    const int t = c.peek_token();
    switch (t) {
        case -1:
            return c.fail(ReadFailureKind::truncated, "EOF while parsing a value", true);
        case 'n':
            out = nullptr;
            return c.literal("null");
        case 't':
        case 'f':
            out = t == 't';
            return c.literal(t == 't' ? "true" : "false");
        case '"': {
            std::string_view s;
            if (!c.string_view_at(s, true)) {
                return false;
            }
            out = std::string(s);
            return true;
        }
        case '[': {
            if (!c.enter()) {
                return false;
            }
            c.advance();
            out = JsonValue::array();
            auto& items = out.get_ref<JsonValue::array_t&>();
            int next = c.peek_token();
            if (next != ']') {
                for (;;) {
                    // Reached with the end of the text only right after the opening bracket; the
                    // end after a comma is caught below and reported as a missing value instead.
                    if (next < 0) {
                        return c.fail(ReadFailureKind::truncated, "EOF while parsing a list", true);
                    }
                    // The element is created in place and filled there. The nested call touches
                    // only that element, so the list cannot reallocate under it.
                    if (!read_into(c, items.emplace_back())) {
                        return false;
                    }
                    next = c.peek_token();
                    if (next == ',') {
                        c.advance();
                        next = c.peek_token();
                        // After a comma a value is due, so a closing bracket here is refused: [1,]
                        // fails while [] and [1] pass.
                        if (next == ']') {
                            return c.fail(ReadFailureKind::not_json, "trailing comma", true);
                        }
                        if (next < 0) {
                            return c.fail(ReadFailureKind::truncated, "EOF while parsing a value",
                                          true);
                        }
                        continue;
                    }
                    if (next == ']') {
                        break;
                    }
                    return next < 0
                               ? c.fail(ReadFailureKind::truncated, "EOF while parsing a list",
                                        true)
                               : c.fail(ReadFailureKind::not_json, "expected `,` or `]`", true);
                }
            }
            c.advance();
            c.leave();
            return true;
        }
        case '{': {
            if (!c.enter()) {
                return false;
            }
            c.advance();
            // Members are gathered in text order, duplicates included, and are sorted and reduced
            // only once the object has closed.
            std::vector<std::pair<std::string, JsonValue>> members;
            for (bool first = true;; first = false) {
                int next = c.peek_token();
                // Accepts the end of an empty object or the end after a complete member; a brace
                // straight after a comma is caught further down.
                if (next == '}') {
                    break;
                }
                if (!first) {
                    if (next != ',') {
                        return next < 0
                                   ? c.fail(ReadFailureKind::truncated,
                                            "EOF while parsing an object", true)
                                   : c.fail(ReadFailureKind::not_json, "expected `,` or `}`", true);
                    }
                    c.advance();
                    next = c.peek_token();
                    if (next == '}') {
                        return c.fail(ReadFailureKind::not_json, "trailing comma", true);
                    }
                    if (next < 0) {
                        return c.fail(ReadFailureKind::truncated, "EOF while parsing a value",
                                      true);
                    }
                } else if (next < 0) {
                    return c.fail(ReadFailureKind::truncated, "EOF while parsing an object", true);
                }
                if (next != '"') {
                    return c.fail(ReadFailureKind::not_json, "key must be a string", true);
                }
                std::string_view key;
                if (!c.string_view_at(key, true)) {
                    return false;
                }
                // The key is copied into the member before its value is read, because a string
                // inside the value may overwrite the scratch buffer that key refers to.
                auto& member = members.emplace_back(std::string(key), JsonValue());
                next = c.peek_token();
                if (next != ':') {
                    return next < 0 ? c.fail(ReadFailureKind::truncated,
                                             "EOF while parsing an object", true)
                                    : c.fail(ReadFailureKind::not_json, "expected `:`", true);
                }
                c.advance();
                if (!read_into(c, member.second)) {
                    return false;
                }
            }
            c.advance();
            c.leave();
            // Keys in byte order, each once: the last occurrence wins.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            out = JsonValue::object();
            auto& object = out.get_ref<JsonValue::object_t&>();
            using Container = JsonValue::object_t::Container;
            // Appends to the underlying container directly, which makes no search for an equal
            // key. It relies on the members being sorted already and on the loop below dropping
            // repeats.
            auto& storage = static_cast<Container&>(object);
            storage.reserve(members.size());
            for (std::size_t i = 0; i < members.size(); ++i) {
                // The sort is stable, so equal keys still stand in text order and the last of each
                // group is the one kept. {"b":1,"a":2,"b":3} is sorted to a:2, b:1, b:3 and comes
                // out as a:2, b:3.
                if (i + 1 < members.size() && members[i + 1].first == members[i].first) {
                    continue;
                }
                storage.emplace_back(std::move(members[i].first), std::move(members[i].second));
            }
            return true;
        }
        default:
            break;
    }
    if (t == '-' || is_digit(t)) {
        JsonCursor::Number n;
        if (!c.number(n)) {
            return false;
        }
        // The kind of the number carries over into the tree: 5 is stored as unsigned, -5 as signed
        // and 5.0 as a double.
        switch (n.kind) {
            case JsonCursor::Number::Kind::unsigned_integer:
                out = n.u;
                break;
            case JsonCursor::Number::Kind::negative_integer:
                out = n.i;
                break;
            case JsonCursor::Number::Kind::floating:
                out = n.d;
                break;
        }
        return true;
    }
    return c.fail(ReadFailureKind::not_json, "expected value", true);
}

// Steps over one value of any kind, checking its grammar but building nothing. It does not recurse
// or use enter(), so nesting costs one byte of the open stack per level and is not held to the
// depth budget. For {"a":[1,2]} it pushes the brace, then the bracket, passes 1, the comma and 2,
// pops both and returns.
bool skip_any(JsonCursor& c) {
    std::string open;  // stack of '[' and '{'
    JsonCursor::Number n;
    // Leaves the cursor behind the colon, where a value is due; the caller must have seen the
    // opening quote.
    auto key_and_colon = [&]() {
        if (!c.skip_string()) {
            return false;
        }
        const int t = c.peek_token();
        if (t != ':') {
            return t < 0 ? c.fail(ReadFailureKind::truncated, "EOF while parsing an object", true)
                         : c.fail(ReadFailureKind::not_json, "expected `:`", true);
        }
        c.advance();
        return true;
    };
    for (;;) {
        // A value is due.
        const int t = c.peek_token();
        // Leaving the switch with break means that a value is complete and the closing loop takes
        // over; continue means that a bracket was opened and its first value is due.
        switch (t) {
            case -1:
                return c.fail(ReadFailureKind::truncated, "EOF while parsing a value", true);
            case 'n':
                if (!c.literal("null")) {
                    return false;
                }
                break;
            case 't':
                if (!c.literal("true")) {
                    return false;
                }
                break;
            case 'f':
                if (!c.literal("false")) {
                    return false;
                }
                break;
            case '"':
                if (!c.skip_string()) {
                    return false;
                }
                break;
            case '[': {
                c.advance();
                const int next = c.peek_token();
                // Empty brackets are consumed on the spot and never pushed, so every entry on the
                // stack stands for a container with at least one value begun.
                if (next == ']') {
                    c.advance();
                    break;
                }
                // Checked before going round again so that the failure speaks of an unfinished
                // list and not of a missing value.
                if (next < 0) {
                    return c.fail(ReadFailureKind::truncated, "EOF while parsing a list", true);
                }
                open.push_back('[');
                continue;
            }
            case '{': {
                c.advance();
                const int next = c.peek_token();
                if (next == '}') {
                    c.advance();
                    break;
                }
                if (next < 0) {
                    return c.fail(ReadFailureKind::truncated, "EOF while parsing an object", true);
                }
                if (next != '"') {
                    return c.fail(ReadFailureKind::not_json, "key must be a string", true);
                }
                if (!key_and_colon()) {
                    return false;
                }
                open.push_back('{');
                continue;
            }
            default:
                if (t == '-' || is_digit(t)) {
                    // Only the grammar is checked, so 1e999 can be skipped although reading it as
                    // a number fails; n is never filled.
                    if (!c.number(n, false)) {
                        return false;
                    }
                    break;
                }
                return c.fail(ReadFailureKind::not_json, "expected value", true);
        }
        // A value has ended: close brackets until another value is due.
        for (;;) {
            // With no bracket left open the requested value is complete. The cursor stands right
            // behind it, and whatever follows is the caller's concern.
            if (open.empty()) {
                return true;
            }
            const char top = open.back();
            // Only the bracket matching the innermost open one closes it; in [1} the brace is
            // reported as a missing comma or closing square bracket.
            const char close = top == '[' ? ']' : '}';
            int next = c.peek_token();
            if (next == close) {
                c.advance();
                open.pop_back();
                continue;
            }
            if (next == ',') {
                c.advance();
                next = c.peek_token();
                if (next == close) {
                    return c.fail(ReadFailureKind::not_json, "trailing comma", true);
                }
                if (next < 0) {
                    return c.fail(ReadFailureKind::truncated, "EOF while parsing a value", true);
                }
                // Within an object a comma must be followed by a key, which is consumed here, so
                // that the outer loop finds the cursor on a value for lists and objects alike.
                if (top == '{') {
                    if (next != '"') {
                        return c.fail(ReadFailureKind::not_json, "key must be a string", true);
                    }
                    if (!key_and_colon()) {
                        return false;
                    }
                }
                break;
            }
            if (next < 0) {
                return top == '['
                           ? c.fail(ReadFailureKind::truncated, "EOF while parsing a list", true)
                           : c.fail(ReadFailureKind::truncated, "EOF while parsing an object",
                                    true);
            }
            return top == '[' ? c.fail(ReadFailureKind::not_json, "expected `,` or `]`", true)
                              : c.fail(ReadFailureKind::not_json, "expected `,` or `}`", true);
        }
    }
}

}  // namespace records_internal

using records_internal::read_value;

// This and the readers below it are plain functions over the read_value template, differing only
// in the type they ask for, so a caller needs no template to read a single value.
ReadResult<std::string> read_text(JsonCursor& c) {
    return read_value<std::string>(c);
}
ReadResult<bool> read_boolean(JsonCursor& c) {
    return read_value<bool>(c);
}
ReadResult<std::int64_t> read_int64(JsonCursor& c) {
    return read_value<std::int64_t>(c);
}
ReadResult<std::int32_t> read_int32(JsonCursor& c) {
    return read_value<std::int32_t>(c);
}
ReadResult<std::uint64_t> read_uint64(JsonCursor& c) {
    return read_value<std::uint64_t>(c);
}
ReadResult<std::vector<std::string>> read_text_list(JsonCursor& c) {
    return read_value<std::vector<std::string>>(c);
}
ReadResult<std::optional<std::string>> read_optional_text(JsonCursor& c) {
    return read_value<std::optional<std::string>>(c);
}
ReadResult<std::optional<bool>> read_optional_boolean(JsonCursor& c) {
    return read_value<std::optional<bool>>(c);
}
ReadResult<std::optional<std::int64_t>> read_optional_int64(JsonCursor& c) {
    return read_value<std::optional<std::int64_t>>(c);
}
ReadResult<std::optional<std::int32_t>> read_optional_int32(JsonCursor& c) {
    return read_value<std::optional<std::int32_t>>(c);
}
ReadResult<std::optional<std::uint64_t>> read_optional_uint64(JsonCursor& c) {
    return read_value<std::optional<std::uint64_t>>(c);
}
ReadResult<JsonValue> read_json_value(JsonCursor& c) {
    return read_value<JsonValue>(c);
}

// skip_any reports only success or not, so the details are fetched from the cursor here, which
// also clears its failure.
ReadResult<void> skip_value(JsonCursor& c) {
    if (!records_internal::skip_any(c)) {
        return std::unexpected(c.take_failure());
    }
    return {};
}

// Moving into a local is what frees the tree: it is destroyed when the function returns. Binding
// the rvalue reference alone would leave the contents with the caller's object.
void drop_json_value(ReadResult<JsonValue>&& value) noexcept {
    ReadResult<JsonValue> released = std::move(value);
}

// Explicit instantiation: the code of read_body for JsonValue is generated in this translation
// unit, where other units can link to it.
template ReadResult<JsonValue> read_body<JsonValue>(std::string_view text);

}  // namespace vozor
