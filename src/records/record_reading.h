#pragma once

// Shared machinery of the record readers (not part of the public interface).
//
// Every `read_into` leaves its value in `out` and returns true, or records the failure in the
// cursor and returns false; `out` is then unspecified and is dropped by the caller.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/envelope.h"
#include "records/records.h"

namespace vozor::records_internal {

bool read_into(JsonCursor& c, std::string& out);
bool read_into(JsonCursor& c, bool& out);
bool read_into(JsonCursor& c, std::int64_t& out);
bool read_into(JsonCursor& c, std::int32_t& out);
bool read_into(JsonCursor& c, std::uint64_t& out);
// Any JSON value; null is held as a null value.
bool read_into(JsonCursor& c, JsonValue& out);
bool skip_any(JsonCursor& c);

bool read_into(JsonCursor& c, UserDto& out);
bool read_into(JsonCursor& c, AuthResponse& out);
bool read_into(JsonCursor& c, ForgotPasswordResponse& out);
bool read_into(JsonCursor& c, TicketSummary& out);
bool read_into(JsonCursor& c, TechnicalInfo& out);
bool read_into(JsonCursor& c, AttachmentDto& out);
bool read_into(JsonCursor& c, CommentDto& out);
bool read_into(JsonCursor& c, TicketDetail& out);
bool read_into(JsonCursor& c, ProfileDto& out);
bool read_into(JsonCursor& c, TelegramConnectResponse& out);
bool read_into(JsonCursor& c, NotificationDto& out);
bool read_into(JsonCursor& c, NotificationListResponse& out);
bool read_into(JsonCursor& c, UnreadCountDto& out);
bool read_into(JsonCursor& c, CategoryDto& out);
bool read_into(JsonCursor& c, FileResourceDto& out);
bool read_into(JsonCursor& c, PortalInfo& out);
bool read_into(JsonCursor& c, UpdateHistoryEntry& out);
bool read_into(JsonCursor& c, UpdateFeed& out);

template <class T>
bool read_into(JsonCursor& c, std::vector<T>& out);
template <class T>
bool read_into(JsonCursor& c, std::optional<T>& out);
// Defined and instantiated with the envelope's payload kinds in envelope.cpp.
template <class T>
bool read_into(JsonCursor& c, ApiEnvelope<T>& out);

// A JSON array of T; null and every other kind fail as a wrong kind.
template <class T>
bool read_into(JsonCursor& c, std::vector<T>& out) {
    int t = c.peek_token();
    if (t != '[') {
        return c.fail_invalid_type("a sequence");
    }
    if (!c.enter()) {
        return false;
    }
    c.advance();
    t = c.peek_token();
    if (t != ']') {
        for (;;) {
            if (t < 0) {
                return c.fail(ReadFailureKind::truncated, "EOF while parsing a list", true);
            }
            if (!read_into(c, out.emplace_back())) {
                return false;
            }
            t = c.peek_token();
            if (t == ',') {
                c.advance();
                t = c.peek_token();
                if (t == ']') {
                    return c.fail(ReadFailureKind::not_json, "trailing comma", true);
                }
                if (t < 0) {
                    return c.fail(ReadFailureKind::truncated, "EOF while parsing a value", true);
                }
                continue;
            }
            if (t == ']') {
                break;
            }
            if (t < 0) {
                return c.fail(ReadFailureKind::truncated, "EOF while parsing a list", true);
            }
            return c.fail(ReadFailureKind::not_json, "expected `,` or `]`", true);
        }
    }
    c.advance();
    c.leave();
    return true;
}

// Null gives no value; anything else is read as T. `out` must hold no value on entry.
template <class T>
bool read_into(JsonCursor& c, std::optional<T>& out) {
    if (c.peek_token() == 'n') {
        return c.literal("null");
    }
    return read_into(c, out.emplace());
}

enum class Presence : std::uint8_t { required, optional, defaulted };

struct FieldInfo {
    std::string_view key;
    Presence presence;
};

// Byte-for-byte match against a record's keys, length first.
template <std::size_t N>
constexpr int match_key(const std::array<FieldInfo, N>& fields, std::string_view key) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key.size() == key.size() && fields[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// What the object form of a record carried at its top level.
struct ObjectShape {
    bool object_form = false;
    bool own_key = false;
    bool envelope_key = false;  // ok, success, data, result, error or errors
};

std::string invalid_length_text(std::size_t position, std::string_view name, std::size_t fields);
bool is_envelope_marker(std::string_view key) noexcept;

// Specialised per record: `name`, `fields`, `match(key)` and `read_field(c, index, out)`.
template <class R>
struct RecordTraits;

// A record in its object form or its array form.
template <class R>
bool read_record(JsonCursor& c, R& out, ObjectShape* shape = nullptr) {
    using Traits = RecordTraits<R>;
    constexpr auto& fields = Traits::fields;
    constexpr std::size_t n = fields.size();
    static_assert(n <= 32);
    int t = c.peek_token();
    if (t == '{') {
        if (!c.enter()) {
            return false;
        }
        c.advance();
        std::uint32_t seen = 0;
        for (bool first = true;; first = false) {
            t = c.peek_token();
            if (t == '}') {
                break;
            }
            if (!first) {
                if (t != ',') {
                    return t < 0 ? c.fail(ReadFailureKind::truncated, "EOF while parsing an object",
                                          true)
                                 : c.fail(ReadFailureKind::not_json, "expected `,` or `}`", true);
                }
                c.advance();
                t = c.peek_token();
                if (t == '}') {
                    return c.fail(ReadFailureKind::not_json, "trailing comma", true);
                }
                if (t < 0) {
                    return c.fail(ReadFailureKind::truncated, "EOF while parsing a value", true);
                }
            } else if (t < 0) {
                return c.fail(ReadFailureKind::truncated, "EOF while parsing an object", true);
            }
            if (t != '"') {
                return c.fail(ReadFailureKind::not_json, "key must be a string", true);
            }
            std::string_view key;
            if (!c.string_view_at(key, false)) {
                return false;
            }
            const int index = Traits::match(key);
            if (index >= 0) {
                const std::uint32_t bit = std::uint32_t{1} << index;
                if (seen & bit) {
                    return c.fail_duplicate_field(fields[static_cast<std::size_t>(index)].key);
                }
                seen |= bit;
            } else if (shape != nullptr && !shape->envelope_key && is_envelope_marker(key)) {
                shape->envelope_key = true;
            }
            t = c.peek_token();
            if (t != ':') {
                return t < 0
                           ? c.fail(ReadFailureKind::truncated, "EOF while parsing an object", true)
                           : c.fail(ReadFailureKind::not_json, "expected `:`", true);
            }
            c.advance();
            if (index >= 0) {
                if (!Traits::read_field(c, index, out)) {
                    return false;
                }
            } else if (!skip_any(c)) {
                return false;
            }
        }
        c.advance();
        c.leave();
        for (std::size_t i = 0; i < n; ++i) {
            if (fields[i].presence == Presence::required && !(seen & (std::uint32_t{1} << i))) {
                return c.fail_missing_field(fields[i].key);
            }
        }
        if (shape != nullptr) {
            shape->object_form = true;
            shape->own_key = seen != 0;
        }
        return true;
    }
    if (t != '[') {
        return c.fail_invalid_type(std::string("struct ").append(Traits::name));
    }
    if (!c.enter()) {
        return false;
    }
    c.advance();
    std::size_t i = 0;
    for (; i < n; ++i) {
        t = c.peek_token();
        if (t == ']') {
            break;
        }
        if (i > 0) {
            if (t == ',') {
                c.advance();
                t = c.peek_token();
                if (t == ']') {
                    return c.fail(ReadFailureKind::not_json, "trailing comma", true);
                }
                if (t < 0) {
                    return c.fail(ReadFailureKind::truncated, "EOF while parsing a value", true);
                }
            } else {
                return t < 0 ? c.fail(ReadFailureKind::truncated, "EOF while parsing a list", true)
                             : c.fail(ReadFailureKind::not_json, "expected `,` or `]`", true);
            }
        } else if (t < 0) {
            return c.fail(ReadFailureKind::truncated, "EOF while parsing a list", true);
        }
        if (!Traits::read_field(c, static_cast<int>(i), out)) {
            return false;
        }
    }
    if (i < n) {
        c.advance();
        for (std::size_t j = i; j < n; ++j) {
            if (fields[j].presence != Presence::defaulted) {
                return c.fail(ReadFailureKind::wrong_type, invalid_length_text(j, Traits::name, n));
            }
        }
    } else {
        t = c.peek_token();
        if (t == ',') {
            c.advance();
            return c.peek_token() == ']'
                       ? c.fail(ReadFailureKind::not_json, "trailing comma", true)
                       : c.fail(ReadFailureKind::trailing_text, "trailing characters", true);
        }
        if (t != ']') {
            return t < 0 ? c.fail(ReadFailureKind::truncated, "EOF while parsing a list", true)
                         : c.fail(ReadFailureKind::trailing_text, "trailing characters", true);
        }
        c.advance();
    }
    c.leave();
    return true;
}

// Public cursor reader over a read_into.
template <class T>
ReadResult<T> read_value(JsonCursor& c) {
    T value{};
    if (!read_into(c, value)) {
        return std::unexpected(c.take_failure());
    }
    return value;
}

// A whole text: the value, then nothing but white space. `finish` may refuse the value.
template <class T, class Finish>
ReadResult<T> read_whole(std::string_view text, Finish finish) {
    JsonCursor c(text);
    T value{};
    if (!finish(c, value)) {
        return std::unexpected(c.take_failure());
    }
    if (c.peek_token() >= 0) {
        c.fail(ReadFailureKind::trailing_text, "trailing characters", true);
        return std::unexpected(c.take_failure());
    }
    return value;
}

template <class T>
ReadResult<T> read_whole(std::string_view text) {
    return read_whole<T>(text, [](JsonCursor& c, T& value) { return read_into(c, value); });
}

// Object form of an all-optional record that carries only envelope keys: refused, so that the
// caller reads the text as the envelope instead.
template <class R>
ReadResult<R> read_whole_unless_envelope(std::string_view text) {
    return read_whole<R>(text, [](JsonCursor& c, R& value) {
        ObjectShape shape;
        if (!read_record(c, value, &shape)) {
            return false;
        }
        if (shape.object_form && !shape.own_key && shape.envelope_key) {
            return c.fail(ReadFailureKind::envelope_only,
                          std::string("envelope instead of struct ").append(RecordTraits<R>::name));
        }
        return true;
    });
}

}  // namespace vozor::records_internal

namespace vozor {

template <class T>
ReadResult<T> read_body(std::string_view text) {
    if constexpr (all_optional_reply<T>) {
        return records_internal::read_whole_unless_envelope<T>(text);
    } else {
        return records_internal::read_whole<T>(text);
    }
}

}  // namespace vozor
