#pragma once

// Strict single-pass reading of JSON text into typed values.
//
// Every reader takes a JsonCursor positioned before a value (white space allowed) and either
// yields the value or records one failure in the cursor. A read shares nothing: the cursor and
// its scratch buffer belong to the call, the text is only viewed and must outlive the cursor.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vozor {

// Untyped JSON value. Objects read by this reader keep their keys in byte order, each key once.
using JsonValue = nlohmann::ordered_json;

// What went wrong in a read, set where the failure is raised; the user's words follow from it.
enum class ReadFailureKind : std::uint8_t {
    not_json,         // a byte or a form that JSON does not allow
    truncated,        // the text ends inside a value
    trailing_text,    // more after the value, or an array form longer than its record
    too_deep,         // objects and arrays nest past the depth limit
    missing_field,    // a required key is absent; `field` names it
    duplicate_field,  // a known key comes twice; `field` names it
    wrong_type,       // a value of the wrong kind, or an array form short of a required field
    invalid_value,    // a number outside its field's range
    envelope_only,    // an object of envelope keys alone where a bare record is read
};

// Failure of a read: its kind, the exact description, and a line and column counted in bytes.
struct ReadFailure {
    ReadFailureKind kind = ReadFailureKind::not_json;
    std::string description;
    std::string field;  // the key of a missing or duplicate field, else empty
    std::size_t line = 0;
    std::size_t column = 0;

    // "{description} at line {line} column {column}"
    std::string display() const;
    // What is wrong and where, in the user's words, in Russian, without a final period:
    // "нет поля «url» (строка 1, столбец 57)".
    std::string user_text() const;

    bool operator==(const ReadFailure&) const = default;
};

template <class T>
using ReadResult = std::expected<T, ReadFailure>;

// Reading position over one text. Records at most one failure; once failed, every reader
// returns at once.
class JsonCursor {
public:
    static constexpr int kDepthLimit = 128;

    explicit JsonCursor(std::string_view text) noexcept;

    std::string_view text() const noexcept {
        return {begin_, static_cast<std::size_t>(end_ - begin_)};
    }
    std::size_t position() const noexcept { return static_cast<std::size_t>(cur_ - begin_); }
    bool failed() const noexcept { return failed_; }

    // Failure at the current position, or at the next byte when `peeked` (as far as the text
    // reaches). Returns false so readers can `return c.fail(...)`.
    bool fail(ReadFailureKind kind, std::string description, bool peeked = false);
    // A required field that is absent, or a known one given twice, at the current position.
    bool fail_missing_field(std::string_view key);
    bool fail_duplicate_field(std::string_view key);

    // The recorded failure with its line and column; empties the cursor's failure.
    ReadFailure take_failure();

    // Skips white space; returns the next byte, or -1 at the end of the text.
    int peek_token() noexcept;
    void advance() noexcept { ++cur_; }
    bool at_end() const noexcept { return cur_ == end_; }

    // Takes one level of depth before a bracket at the cursor; fails past the limit.
    bool enter();
    void leave() noexcept { ++remaining_depth_; }

    // Reads a string at the cursor (after the opening quote has been seen, not consumed).
    // The result views the text when it has no escapes, else the scratch buffer; it is valid
    // until the next string read. `keep` asks for UTF-8 validation of raw bytes.
    bool string_view_at(std::string_view& out, bool keep);
    // Consumes a string at the cursor, checking its syntax only: a u escape needs four hex
    // digits, surrogates are not paired.
    bool skip_string();

    // Parses a number at the cursor (first byte is '-' or a digit). Without `convert` only its
    // form is checked, so any size passes.
    struct Number {
        enum class Kind { unsigned_integer, negative_integer, floating } kind;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double d = 0.0;
    };
    bool number(Number& out, bool convert = true);

    // Consumes an exact literal ("null", "true", "false") whose first byte is at the cursor.
    bool literal(std::string_view word);

    // Fails with the invalid-type text for the value at the cursor, after white space.
    bool fail_invalid_type(std::string_view expected);

private:
    const char* begin_;
    const char* cur_;
    const char* end_;
    int remaining_depth_ = kDepthLimit;
    bool failed_ = false;
    std::size_t failure_position_ = 0;
    ReadFailure failure_;
    std::string scratch_;

    bool fail_field(ReadFailureKind kind, std::string_view description, std::string_view key);
};

// Field readers shared by all records. Each fails the cursor on a wrong kind or range.
ReadResult<std::string> read_text(JsonCursor& c);
ReadResult<bool> read_boolean(JsonCursor& c);
ReadResult<std::int64_t> read_int64(JsonCursor& c);
ReadResult<std::int32_t> read_int32(JsonCursor& c);
ReadResult<std::uint64_t> read_uint64(JsonCursor& c);
ReadResult<std::vector<std::string>> read_text_list(JsonCursor& c);

// Optional forms: null gives no value.
ReadResult<std::optional<std::string>> read_optional_text(JsonCursor& c);
ReadResult<std::optional<bool>> read_optional_boolean(JsonCursor& c);
ReadResult<std::optional<std::int64_t>> read_optional_int64(JsonCursor& c);
ReadResult<std::optional<std::int32_t>> read_optional_int32(JsonCursor& c);
ReadResult<std::optional<std::uint64_t>> read_optional_uint64(JsonCursor& c);

// Reads any JSON value whole (null included) into an untyped value.
ReadResult<JsonValue> read_json_value(JsonCursor& c);

// Consumes one value of any kind, checking its syntax only; takes no depth.
ReadResult<void> skip_value(JsonCursor& c);

// Releases a read untyped value or its failure.
void drop_json_value(ReadResult<JsonValue>&& value) noexcept;

// Reads a whole text as one value of kind T; only white space may follow the value.
// Instances exist for every record, list and envelope that the client reads (see the record
// headers) and for JsonValue (any JSON document, null included).
template <class T>
ReadResult<T> read_body(std::string_view text);

extern template ReadResult<JsonValue> read_body<JsonValue>(std::string_view text);

}  // namespace vozor
