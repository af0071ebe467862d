/*
 * Fixes the rules by which a JSON text becomes a record or a ReadFailure, down to the wording and
 * position of the failure. Two tables drive parameterized tests: a FailureCase brings the reader
 * to call and all four parts of the expected failure, and an IntegerCase is pasted into a record
 * with a field of the wanted integer kind. The other tests cover booleans, depth, keys, texts and
 * untyped values with inputs of their own. Descriptions are compared letter by letter, so any
 * change of wording in the reader shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/envelope.h"
#include "test_support.h"

namespace vozor {
namespace {

using test::failure_of;
using test::FailureReader;
using K = ReadFailureKind;

struct FailureCase {
    const char* name;
    std::string text;
    // A pointer to failure_of for one result type, which lets cases for different records share a
    // table.
    FailureReader read;
    ReadFailureKind kind;
    std::string description;
    std::size_t line;
    // Counts the bytes of the line up to and including the one where reading stopped, so it is 0
    // for an empty text. Bytes are not letters: in ColumnInBytesOnThirdLine the key "имя" takes
    // six bytes, which puts the x at column 24 and not 21.
    std::size_t column;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
    return os << c.name;
}

class ReadFailureTexts : public testing::TestWithParam<FailureCase> {};

TEST_P(ReadFailureTexts, KindDescriptionLineAndColumn) {
    const FailureCase& c = GetParam();
    const ReadFailure f = c.read(c.text);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.description, c.description);
    EXPECT_EQ(f.line, c.line);
    EXPECT_EQ(f.column, c.column);
}

const auto kCategory = &failure_of<CategoryDto>;
const auto kCategories = &failure_of<std::vector<CategoryDto>>;
// Used where the first value must read without fault. PortalInfo accepts {}, so "{} {}" gets as
// far as the second value; CategoryDto would already fail on the missing id.
const auto kPortal = &failure_of<PortalInfo>;
const auto kFeed = &failure_of<UpdateFeed>;
// An untyped read accepts any value, so "0" followed by a NUL fails on the NUL. A record reader
// would refuse the number itself.
const auto kUntyped = &failure_of<JsonValue>;

// A text that ends too early is truncated, while a wrong byte is not_json, and the position tells
// how far reading got. In {"id":01} the zero is byte 7 and the forbidden second digit byte 8, so
// the column is 8. In {"id":nul} the word is given up only at the brace, byte 10. HugeDouble is
// well formed and therefore an invalid_value, reported at the last digit, byte 11.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ReadFailureTexts,
    testing::Values(
        FailureCase{"Empty", "", kCategory, K::truncated, "EOF while parsing a value", 1, 0},
        FailureCase{"OnlyWhiteSpace", "  \n ", kCategory, K::truncated, "EOF while parsing a value",
                    2, 1},
        FailureCase{"SecondValue", "{} {}", kPortal, K::trailing_text, "trailing characters", 1, 4},
        FailureCase{"WordAfterValue", "{}x", kPortal, K::trailing_text, "trailing characters", 1,
                    3},
        FailureCase{"ByteOrderMark", "\xEF\xBB\xBF{\"version\":\"1\",\"url\":\"u\"}", kFeed,
                    K::not_json, "expected value", 1, 1},
        FailureCase{"MissingObjectComma", R"({"id":1 "name":"a"})", kCategory, K::not_json,
                    "expected `,` or `}`", 1, 9},
        FailureCase{"ObjectTrailingComma", R"({"id":1,})", kCategory, K::not_json, "trailing comma",
                    1, 9},
        FailureCase{"MissingColon", R"({"id" 1})", kCategory, K::not_json, "expected `:`", 1, 7},
        FailureCase{"EndAfterKey", R"({"id")", kCategory, K::truncated,
                    "EOF while parsing an object", 1, 5},
        FailureCase{"EndAfterComma", R"({"id":1,)", kCategory, K::truncated,
                    "EOF while parsing a value", 1, 8},
        FailureCase{"EndAfterColon", R"({"id":)", kCategory, K::truncated,
                    "EOF while parsing a value", 1, 6},
        FailureCase{"NumberKey", R"({1:2})", kCategory, K::not_json, "key must be a string", 1, 2},
        FailureCase{"BrokenNull", R"({"id":nul})", kCategory, K::not_json, "expected ident", 1, 10},
        FailureCase{"EndInsideLiteral", R"({"id":tru)", kCategory, K::truncated,
                    "EOF while parsing a value", 1, 9},
        FailureCase{"BareMinus", R"({"id":-})", kCategory, K::not_json, "invalid number", 1, 8},
        FailureCase{"LeadingZero", R"({"id":01})", kCategory, K::not_json, "invalid number", 1, 8},
        FailureCase{"PointWithoutDigits", R"({"id":1.})", kCategory, K::not_json, "invalid number",
                    1, 9},
        FailureCase{"ExponentWithoutDigits", R"({"id":1e})", kCategory, K::not_json,
                    "invalid number", 1, 9},
        FailureCase{"EndAfterExponentSign", R"({"id":1e+)", kCategory, K::truncated,
                    "EOF while parsing a value", 1, 9},
        FailureCase{"HugeDouble", R"({"id":1e400,"name":"a"})", kCategory, K::invalid_value,
                    "number out of range", 1, 11},
        FailureCase{"RawControl", "{\"id\":1,\"name\":\"a\x01\"}", kCategory, K::not_json,
                    "control character (\\u0000-\\u001F) found while parsing a string", 1, 18},
        FailureCase{"UnknownEscape", R"({"id":1,"name":"\q"})", kCategory, K::not_json,
                    "invalid escape", 1, 18},
        FailureCase{"ShortHexEscape", R"({"id":1,"name":"\u12G4"})", kCategory, K::not_json,
                    "invalid escape", 1, 21},
        FailureCase{"LoneTrailingSurrogate", R"({"id":1,"name":"\uDC00"})", kCategory, K::not_json,
                    "lone leading surrogate in hex escape", 1, 22},
        FailureCase{"LeadingSurrogateAlone", R"({"id":1,"name":"\uD800x"})", kCategory, K::not_json,
                    "unexpected end of hex escape", 1, 23},
        FailureCase{"LeadingSurrogateWithoutTrail", R"({"id":1,"name":"\uD800\u0041"})", kCategory,
                    K::not_json, "lone leading surrogate in hex escape", 1, 28},
        FailureCase{"EndInsideString", R"({"id":1,"name":"abc)", kCategory, K::truncated,
                    "EOF while parsing a string", 1, 19},
        FailureCase{"EndInsideEscape", R"({"id":1,"name":"\u00)", kCategory, K::truncated,
                    "EOF while parsing a string", 1, 20},
        FailureCase{"NoValue", R"({"id":1,"name":x})", kCategory, K::not_json, "expected value", 1,
                    16},
        FailureCase{"CapitalTrue", R"({"id":1,"name":True})", kCategory, K::not_json,
                    "expected value", 1, 16},
        FailureCase{"ListTrailingComma", R"([{"id":1,"name":"a"},])", kCategories, K::not_json,
                    "trailing comma", 1, 22},
        FailureCase{"ListMissingComma", R"([{"id":1,"name":"a"} 2])", kCategories, K::not_json,
                    "expected `,` or `]`", 1, 22},
        FailureCase{"EndInsideList", R"([{"id":1,"name":"a"})", kCategories, K::truncated,
                    "EOF while parsing a list", 1, 20},
        // A NUL byte is not the end of the text.
        FailureCase{"NulAfterValue", std::string("0\0", 2), kUntyped, K::trailing_text,
                    "trailing characters", 1, 2},
        FailureCase{"UntypedTrailingComma", "[1,2,]", kUntyped, K::not_json, "trailing comma", 1,
                    6},
        FailureCase{"UntypedEndInsideObject", R"({"a":1)", kUntyped, K::truncated,
                    "EOF while parsing an object", 1, 6},
        // Line 3 holds two Cyrillic letters (two bytes each) before the failure.
        FailureCase{"ColumnInBytesOnThirdLine", "{\n  \"id\": 1,\n  \"имя\": 5, \"name\": x}",
                    kCategory, K::not_json, "expected value", 3, 24}));

// A scalar of the wrong type is reported at its last byte, a map or sequence at its opening
// bracket: after {"id":1,"name": the null ends at column 19, but {} fails at 16. A repeated key is
// reported at the end of its second spelling, before its value is read, and a first value of null
// counts as given. For {} the first required field is named, at the closing brace.
INSTANTIATE_TEST_SUITE_P(
    RecordRules, ReadFailureTexts,
    testing::Values(
        FailureCase{"EmptyObjectNamesFirstRequired", "{}", kCategory, K::missing_field,
                    "missing field `id`", 1, 2},
        FailureCase{"EmptyArray", "[]", kCategory, K::wrong_type,
                    "invalid length 0, expected struct CategoryDto with 2 elements", 1, 2},
        FailureCase{"ArrayTooLong", R"([1,"a",2])", kCategory, K::trailing_text,
                    "trailing characters", 1, 8},
        FailureCase{"ArrayTrailingComma", R"([1,"a",])", kCategory, K::not_json, "trailing comma",
                    1, 8},
        FailureCase{"ArrayMissingComma", R"([1 "a"])", kCategory, K::not_json,
                    "expected `,` or `]`", 1, 4},
        FailureCase{"KnownKeyTwice", R"({"id":1,"id":2,"name":"a"})", kCategory, K::duplicate_field,
                    "duplicate field `id`", 1, 12},
        FailureCase{"KnownKeyTwiceAfterNull", R"({"organizationName":null,"organizationName":"x"})",
                    kPortal, K::duplicate_field, "duplicate field `organizationName`", 1, 43},
        FailureCase{"KeyInOtherCase", R"({"ID":5,"name":"a"})", kCategory, K::missing_field,
                    "missing field `id`", 1, 19},
        FailureCase{"StringForRecord", R"("x")", kCategory, K::wrong_type,
                    "invalid type: string \"x\", expected struct CategoryDto", 1, 3},
        FailureCase{"NullForList", "null", kCategories, K::wrong_type,
                    "invalid type: null, expected a sequence", 1, 4},
        FailureCase{"ObjectForList", R"({"a":1})", kCategories, K::wrong_type,
                    "invalid type: map, expected a sequence", 1, 1},
        FailureCase{"NullListElement", "[null]", kCategories, K::wrong_type,
                    "invalid type: null, expected struct CategoryDto", 1, 5},
        FailureCase{"NumberForText", R"({"id":1,"name":5})", kCategory, K::wrong_type,
                    "invalid type: integer `5`, expected a string", 1, 16},
        FailureCase{"NullForRequiredText", R"({"id":1,"name":null})", kCategory, K::wrong_type,
                    "invalid type: null, expected a string", 1, 19},
        FailureCase{"MapForText", R"({"id":1,"name":{}})", kCategory, K::wrong_type,
                    "invalid type: map, expected a string", 1, 16},
        FailureCase{"SequenceForText", R"({"id":1,"name":[]})", kCategory, K::wrong_type,
                    "invalid type: sequence, expected a string", 1, 16},
        FailureCase{"BooleanForText", R"({"id":1,"name":true})", kCategory, K::wrong_type,
                    "invalid type: boolean `true`, expected a string", 1, 19},
        FailureCase{"QuotedLiteralEscapes", R"({"id":"a\"b\\c\nd\u0001"})", kCategory,
                    K::wrong_type, R"(invalid type: string "a\"b\\c\nd\u{1}", expected i64)", 1,
                    24}));

// Integer kinds, tried through one field of each kind.
struct IntegerCase {
    const char* name;
    std::string value;
    // Any letter other than 'l' and 'i' is taken as u64, since that is the default branch of the
    // switch.
    char kind;                   // 'l' i64, 'i' i32, 'u' u64
    std::string failure;         // empty when it reads
    // Left empty in cases that fail, where it is not compared.
    std::string expected_value;  // the read value in decimal
};

std::ostream& operator<<(std::ostream& os, const IntegerCase& c) {
    return os << c.name;
}

class IntegerKinds : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerKinds, RangeAndForm) {
    const IntegerCase& c = GetParam();
    std::string got;
    std::string failure;
    // Records either the number or the failure text, so one pair of checks serves all three record
    // types. The field function has to return an optional, which is why the plain id is wrapped in
    // one below. The optional is dereferenced unchecked, so a value of null does not belong in
    // this table for the optional fields.
    auto take = [&](auto result, auto field) {
        if (result) {
            got = std::to_string(*field(*result));
        } else {
            failure = result.error().description;
        }
    };
    // The value is pasted in as raw text, which allows malformed tokens such as +5 or 05. The
    // other required fields are already there, so a failure can come only from the number.
    switch (c.kind) {
        case 'l':
            take(read_body<CategoryDto>(R"({"name":"n","id":)" + c.value + "}"),
                 [](const CategoryDto& r) { return std::optional<std::int64_t>(r.id); });
            break;
        case 'i':
            take(read_body<PortalInfo>(R"({"attachmentMaxCount":)" + c.value + "}"),
                 [](const PortalInfo& r) { return r.attachment_max_count; });
            break;
        default:
            take(read_body<UpdateFeed>(R"({"version":"1","url":"u","size":)" + c.value + "}"),
                 [](const UpdateFeed& r) { return r.size; });
    }
    EXPECT_EQ(failure, c.failure);
    if (c.failure.empty()) {
        EXPECT_EQ(got, c.expected_value);
    }
}

// A whole number is held as u64 when it is not negative, as i64 when it is, and as a double when
// it fits neither. So one above the i64 maximum is still an integer, refused for its value, while
// one below the minimum has become a float, refused for its type. The same happens at
// 18446744073709551616, one past the u64 maximum. 300 nines round to 1e300; 400 nines exceed a
// double, so they are out of range before any type is compared.
INSTANTIATE_TEST_SUITE_P(
    Numbers, IntegerKinds,
    testing::Values(
        IntegerCase{"I64Max", "9223372036854775807", 'l', "", "9223372036854775807"},
        IntegerCase{"I64Min", "-9223372036854775808", 'l', "", "-9223372036854775808"},
        IntegerCase{"I64Zero", "0", 'l', "", "0"},
        IntegerCase{"I64AboveMax", "9223372036854775808", 'l',
                    "invalid value: integer `9223372036854775808`, expected i64", ""},
        IntegerCase{"I64BelowMinIsFloat", "-9223372036854775809", 'l',
                    "invalid type: floating point `-9.223372036854776e18`, expected i64", ""},
        IntegerCase{"WholeFraction", "5.0", 'l', "invalid type: floating point `5.0`, expected i64",
                    ""},
        IntegerCase{"Exponent", "1e3", 'l', "invalid type: floating point `1000.0`, expected i64",
                    ""},
        IntegerCase{"MinusZero", "-0", 'l', "invalid type: floating point `-0.0`, expected i64",
                    ""},
        IntegerCase{"LargeExponentForm", "1.5e300", 'l',
                    "invalid type: floating point `1.5e300`, expected i64", ""},
        IntegerCase{"SmallFraction", "0.000125", 'l',
                    "invalid type: floating point `0.000125`, expected i64", ""},
        IntegerCase{"TinyUnderflowsToZero", "1e-400", 'l',
                    "invalid type: floating point `0.0`, expected i64", ""},
        IntegerCase{"QuotedDigits", "\"5\"", 'l', "invalid type: string \"5\", expected i64", ""},
        IntegerCase{"LeadingZero", "05", 'l', "invalid number", ""},
        IntegerCase{"PlusSign", "+5", 'l', "expected value", ""},
        IntegerCase{"I32Max", "2147483647", 'i', "", "2147483647"},
        IntegerCase{"I32Min", "-2147483648", 'i', "", "-2147483648"},
        IntegerCase{"I32AboveMax", "2147483648", 'i',
                    "invalid value: integer `2147483648`, expected i32", ""},
        IntegerCase{"I32BelowMin", "-2147483649", 'i',
                    "invalid value: integer `-2147483649`, expected i32", ""},
        IntegerCase{"U64Max", "18446744073709551615", 'u', "", "18446744073709551615"},
        IntegerCase{"U64Zero", "0", 'u', "", "0"},
        IntegerCase{"U64Negative", "-1", 'u', "invalid value: integer `-1`, expected u64", ""},
        IntegerCase{"U64AboveMaxIsFloat", "18446744073709551616", 'u',
                    "invalid type: floating point `1.8446744073709552e19`, expected u64", ""},
        IntegerCase{"U64Fraction", "10.5", 'u', "invalid type: floating point `10.5`, expected u64",
                    ""},
        IntegerCase{"U64ManyDigits", std::string(300, '9'), 'u',
                    "invalid type: floating point `1e300`, expected u64", ""},
        IntegerCase{"ManyDigitsOutOfRange", std::string(400, '9'), 'u', "number out of range",
                    ""}));

// Two stages can refuse a value. 1, "true" and null are valid JSON of the wrong type; True and
// falsy are not JSON at all. No value starts with a capital T, hence "expected value", while falsy
// begins like false and breaks off, hence "expected ident".
TEST(Booleans, RefuseEverythingButTheLiterals) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1", "invalid type: integer `1`, expected a boolean"},
        {"\"true\"", "invalid type: string \"true\", expected a boolean"},
        {"True", "expected value"},
        {"null", "invalid type: null, expected a boolean"},
        {"falsy", "expected ident"},
    };
    for (const auto& [value, failure] : cases) {
        const std::string text = R"({"id":1,"isRead":)" + value + "}";
        EXPECT_EQ(failure_of<NotificationDto>(text).description, failure) << value;
    }
    auto read = read_body<NotificationDto>(R"({"id":1,"isRead":false})");
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->is_read);
}

TEST(Depth, ObjectsAndArraysBeingReadNestUpTo127Levels) {
    EXPECT_TRUE(read_body<JsonValue>(test::nested(127)));
    const ReadFailure f = failure_of<JsonValue>(test::nested(128));
    EXPECT_EQ(f.kind, ReadFailureKind::too_deep);
    EXPECT_EQ(f.description, "recursion limit exceeded");
    // The failure is reported at the bracket that would open level 128, without reading further.
    EXPECT_EQ(f.column, 128u);

    // The record itself takes the first level, so its untyped field has one less.
    const std::string inside = R"({"errors":)" + test::nested(126) + "}";
    EXPECT_TRUE(read_body<ApiEnvelope<JsonValue>>(inside));
    const std::string too_deep = R"({"errors":)" + test::nested(127) + "}";
    EXPECT_EQ(failure_of<ApiEnvelope<JsonValue>>(too_deep).description, "recursion limit exceeded");
}

TEST(Depth, SkippedValuesNestWithoutLimit) {
    // The value sits under a key CategoryDto does not know, so it is skipped. At 100000 levels it
    // is far past the limit for values being read, and the name after it must still be found,
    // which shows that skipping ended at the right bracket.
    const std::string deep = test::nested(100000, R"({"a":[1,{"b":null}]})");
    auto read = read_body<CategoryDto>(R"({"id":1,"skip":)" + deep + R"(,"name":"n"})");
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(read->name, "n");

    // Unclosed brackets fail at the end, read or skipped.
    const std::string open(200000, '[');
    // Read as an untyped value, the text is stopped by the depth limit long before its end.
    // Skipped, all 200000 brackets are passed, and the failure is the missing end of the list.
    EXPECT_EQ(failure_of<JsonValue>(open).description, "recursion limit exceeded");
    EXPECT_EQ(failure_of<CategoryDto>(R"({"id":1,"skip":)" + open).description,
              "EOF while parsing a list");
}

TEST(Depth, SkippedValuesKeepTheirSyntaxChecks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1,]", "trailing comma"},
        {"{\"a\":1,}", "trailing comma"},
        {"[1 2]", "expected `,` or `]`"},
        {"{\"a\" 1}", "expected `:`"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}`"},
        {"{1:1}", "key must be a string"},
        {"[\"\\x\"]", "invalid escape"},
        {"[01]", "invalid number"},
        {"[nul]", "expected ident"},
        {"[\"a\x02\"]", "control character (\\u0000-\\u001F) found while parsing a string"},
    };
    for (const auto& [value, failure] : cases) {
        // The skipped value comes before id and name, and both of those are good, so the failure
        // can come only from the skipped value.
        EXPECT_EQ(
            failure_of<CategoryDto>(R"({"skip":)" + value + R"(,"id":1,"name":"n"})").description,
            failure)
            << value;
    }
    // Skipped numbers are checked for form only; skipped strings accept lone surrogates.
    EXPECT_TRUE(read_body<CategoryDto>(R"({"a":1e99999,"b":"\uD800","id":1,"name":"n"})"));
}

TEST(Keys, EscapedKeysMatchAndCaseDoesNot) {
    auto escaped = read_body<CategoryDto>(R"({"i\u0064":5,"n\u0061me":"a"})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->id, 5);
    // ID and Name are unknown keys here, so their values are skipped and the later id is not a
    // duplicate.
    auto other_case = read_body<CategoryDto>(R"({"ID":5,"Name":"x","id":6,"name":"a"})");
    ASSERT_TRUE(other_case);
    EXPECT_EQ(other_case->id, 6);
    EXPECT_EQ(other_case->name, "a");
    // An unknown key may come any number of times.
    EXPECT_TRUE(read_body<CategoryDto>(R"({"x":1,"x":{},"id":1,"name":"a","x":null})"));
    // A key spelt by an escape is the same key.
    EXPECT_EQ(failure_of<CategoryDto>(R"({"id":1,"\u0069d":2,"name":"a"})").description,
              "duplicate field `id`");
}

TEST(Texts, EscapesAreResolved) {
    // The raw literal hands the backslashes to the reader unchanged, so it is the reader that
    // resolves them. The emoji is written as two surrogate escapes, once in lower and once in
    // upper case hex, and each pair must become one character.
    auto read = read_body<CategoryDto>(
        R"({"id":1,"name":"q\" s\\ \/ \b\f\n\r\t \u0416 \ud83d\ude00 \uD83D\uDE00 tab:\t"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "q\" s\\ / \b\f\n\r\t Ж 😀 😀 tab:\t");
}

TEST(Texts, InvalidUtf8IsRefusedWhereTextIsKept) {
    // In order: a lead byte without its continuation, an overlong form, an encoded surrogate, a
    // code point above U+10FFFF, a byte that UTF-8 does not use, and a continuation byte without a
    // lead.
    const std::vector<std::string> bad = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                          "\xFF", "a\x80"};
    // Each sequence is tried in three places: as a stored text, as a key of an untyped object, and
    // inside a skipped value. The first two keep the text and refuse it; the third discards it, so
    // the record still reads.
    for (const std::string& bytes : bad) {
        const std::string kept = R"({"id":1,"name":")" + bytes + R"("})";
        EXPECT_EQ(failure_of<CategoryDto>(kept).description, "invalid unicode code point")
            << testing::PrintToString(bytes);
        EXPECT_EQ(failure_of<JsonValue>(R"({")" + bytes + R"(":1})").description,
                  "invalid unicode code point");
        const std::string skipped = R"({"skip":")" + bytes + R"(","id":1,"name":"n"})";
        EXPECT_TRUE(read_body<CategoryDto>(skipped)) << testing::PrintToString(bytes);
    }
    auto good = read_body<CategoryDto>("{\"id\":1,\"name\":\"Ж\xF0\x9F\x98\x80\"}");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->name, "Ж😀");
}

TEST(Texts, MultiMegabyteStrings) {
    std::string big(8 << 20, 'x');
    // These two bytes form one \n escape in the middle of 8388608 letters. Resolved, they become a
    // single newline at index 12345, and the name is one byte shorter than what was sent.
    big[12345] = '\\';
    big[12346] = 'n';
    auto read = read_body<CategoryDto>(R"({"id":1,"name":")" + big + R"("})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name.size(), big.size() - 1);
    EXPECT_EQ(read->name[12345], '\n');

    const std::string broken = R"({"id":1,"name":")" + std::string(4 << 20, 'y') + "\\q\"}";
    const ReadFailure f = failure_of<CategoryDto>(broken);
    EXPECT_EQ(f.description, "invalid escape");
    // The 16 bytes up to the opening quote of the name, then 4194304 letters, then the backslash
    // and the q: column 4194322.
    EXPECT_EQ(f.column, 16u + (4u << 20) + 2u);
}

TEST(Texts, EveryTruncationOfAValidTextFails) {
    const std::string full =
        R"({"id":7,"subject":"Принтер","description":"a\nb","status":"open","statusId":2,)"
        R"("category":null,"categoryId":3,"priority":"high","createdAt":"2024-01-02",)"
        R"("requester":{"id":1,"username":"u","roles":["r"]},"technicalInfo":{"hostname":"h"},)"
        R"("comments":[{"id":1,"body":"\u0416","isInternal":true,"author":[2,"v",null,null,null]}],)"
        R"("attachments":[{"id":3,"fileName":"f.png","size":12}],"watchers":[],"x":[1.5e3,{}]})";
    // The whole text has to read first; otherwise the failures in the loop would prove nothing
    // about cutting it short.
    ASSERT_TRUE(read_body<TicketDetail>(full));
    // The outer object closes with the last byte, so every shorter prefix is incomplete. The cuts
    // are made byte by byte and also fall inside escapes and inside the two-byte letters of the
    // subject.
    for (std::size_t n = 0; n < full.size(); ++n) {
        EXPECT_FALSE(read_body<TicketDetail>(full.substr(0, n))) << n;
    }
}

TEST(Untyped, NumbersKeysAndNulls) {
    // Unlike a record, an untyped object accepts "b" twice, and the object given second replaces
    // the 1.
    auto read = read_body<JsonValue>(
        R"({"b":1,"a":[18446744073709551615,-5,1.5,-0,null,true,"s"],"b":{"z":1,"y":2}})");
    ASSERT_TRUE(read) << read.error().display();
    // Keys in byte order, the later of two equal keys kept.
    EXPECT_EQ(read->dump(),
              R"({"a":[18446744073709551615,-5,1.5,-0.0,null,true,"s"],"b":{"y":2,"z":1}})");
    EXPECT_TRUE((*read)["a"][0].is_number_unsigned());
    EXPECT_TRUE((*read)["a"][1].is_number_integer());
    // -0 is held as a float because an integer has no negative zero; the sign survives into the
    // dump as -0.0.
    EXPECT_TRUE((*read)["a"][3].is_number_float());

    // An optional untyped field: null gives no value, a null inside a value is kept.
    auto none = read_body<ApiEnvelope<JsonValue>>(R"({"errors": null})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->errors.has_value());
    auto inside = read_body<ApiEnvelope<JsonValue>>(R"({"errors":[null]})");
    ASSERT_TRUE(inside);
    ASSERT_TRUE(inside->errors.has_value());
    EXPECT_EQ(inside->errors->dump(), "[null]");
}

TEST(Failure, DisplayForm) {
    // The third member adds nothing of its own to the display, which is the description followed
    // by the position.
    const ReadFailure f{ReadFailureKind::missing_field, "missing field `id`", "id", 1, 2};
    EXPECT_EQ(f.display(), "missing field `id` at line 1 column 2");
}

}  // namespace
}  // namespace vozor
