// The one text toolkit: trimming, blank checks, lower-casing and the UTF-8 repair rule, as
// tables.

#include "core/text.h"

#include <gtest/gtest.h>

#include "platform/utf8.h"

namespace vozor::text {
namespace {

// A text and what the helper under test makes of it.
struct Case {
    std::string_view in, out;
};

TEST(Trim, UnicodeWhiteSpaceAtBothEndsAndNothingElse) {
    const Case cases[] = {
        {"\u00a0\u3000 a b\t\u2029", "a b"},
        {"\u200b a", "\u200b a"},  // zero-width space is not white space
        {"\u2000\u200a\r\n", ""},
        {"\u0085\u1680x\u202f\u205f", "x"},
        {"", ""},
        // Bytes that are not UTF-8 are kept, even where they start a white-space character.
        {" \xa0 ", "\xa0"},
        {" \xe2\x80", "\xe2\x80"},
        {"\xe3\x80 a", "\xe3\x80 a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(trim(c.in), c.out);
        EXPECT_EQ(is_blank(c.in), c.out.empty());
    }
}

TEST(ToLower, FullUnicodeLowerCasingKeepsInvalidBytes) {
    const Case cases[] = {
        {"UNAUTHORIZED Ёж ÀÉ", "unauthorized ёж àé"},
        {"ΆΣΟ ЀЏ Ŋ Ÿ", "άσο ѐџ ŋ ÿ"},
        {"\u0130", "i\u0307"},
        // Beyond Latin-1, Latin Extended-A, Greek and Cyrillic.
        {"ǄȀ ԱԲ Ⅻ ＰＮＧ", "ǆȁ աբ ⅻ ｐｎｇ"},
        {"\u212a", "k"},  // Kelvin sign
        {"\u4e2d 9", "\u4e2d 9"},
        {"A\xe2\x82"
         "B\xff\xc3",
         "a\xe2\x82"
         "b\xff\xc3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(to_lower(c.in), c.out);
    }
}

// One U+FFFD for each maximal ill-formed subpart: the longest start of a valid sequence, or
// a single byte where none starts. Counting characters follows the same rule.
TEST(Utf8Repair, OneReplacementPerMaximalSubpart) {
    const Case cases[] = {
        {"", ""},
        {"a\u20ac\U0001f600\u0416", "a\u20ac\U0001f600\u0416"},
        {"\ufffd", "\ufffd"},
        {"a\xff"
         "b",
         "a\ufffd"
         "b"},
        {"\x80\xbf", "\ufffd\ufffd"},
        {"\xe2\x82", "\ufffd"},
        {"\xe2\x82"
         "A",
         "\ufffd"
         "A"},
        {"\xf0\x9f\x98", "\ufffd"},
        {"\xf0\x9f\x98\xe2\x82\xac", "\ufffd\u20ac"},
        {"\xc0\xaf", "\ufffd\ufffd"},                      // never a lead byte
        {"\xe0\x80\xaf", "\ufffd\ufffd\ufffd"},            // overlong
        {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},            // surrogate
        {"\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
        {"\xf5\x80", "\ufffd\ufffd"},
        {"\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64",
         "a\ufffd\ufffd\ufffd"
         "b\ufffd"
         "c\ufffd\ufffd"
         "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(platform::lossy_utf8(c.in), c.out);
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
        EXPECT_EQ(code_point_count(c.in), code_point_count(c.out));
    }
    EXPECT_EQ(first_code_points("\xf0\x9f\x98\xe2\x82\xac", 1), "\xf0\x9f\x98");
}

}  // namespace
}  // namespace vozor::text
