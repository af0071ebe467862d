/*
 * Checks the conversion of answer bodies to UTF-8 and the guess of a media type from a file name.
 * Both functions depend on their arguments alone, so the tests need no portal or fixture.
 */
#include "api/text_util.h"

#include <gtest/gtest.h>

namespace vozor::api {
namespace {

TEST(TextUtil, DecodesBodiesToUtf8) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string content_type;
        std::string text;
    };
    // A byte order mark outranks the declared charset and is removed. A broken sequence becomes
    // one U+FFFD, even when two of its bytes are present. The UTF-16 rows give their length,
    // because a zero byte would otherwise end the literal.
    const std::vector<Case> cases = {
        {"utf-8 default", "\xD0\x96", "", "Ж"},
        {"invalid bytes",
         "a\xFF"
         "b\xC3",
         "application/json", "a\uFFFDb\uFFFD"},
        {"truncated sequence",
         "a\xE2\x82"
         "b",
         "", "a\uFFFDb"},
        {"utf-8 mark", "\xEF\xBB\xBF{}", "text/plain; charset=windows-1251", "{}"},
        {"utf-16le mark", std::string("\xFF\xFE{\0\x16\x04}\0", 8), "", "{Ж}"},
        {"utf-16be charset", std::string("\0{\x04\x16", 4), "application/json; charset=UTF-16BE",
         "{Ж"},
        {"windows-1251", "\xC6\xB8", "text/html; charset=\"windows-1251\"", "Жё"},
        {"unknown charset read as utf-8", "\xD0\x96", "text/plain; charset=x-unknown", "Ж"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_body_text(c.bytes, c.content_type), c.text);
    }
}

TEST(TextUtil, GuessesMediaTypes) {
    EXPECT_EQ(guess_media_type("Scan.PDF"), "application/pdf");
    EXPECT_EQ(guess_media_type("photo.jpeg"), "image/jpeg");
    // A name without an extension, with an empty one or with an unknown one gets the general
    // binary type.
    EXPECT_EQ(guess_media_type("README"), "application/octet-stream");
    EXPECT_EQ(guess_media_type("archive."), "application/octet-stream");
    EXPECT_EQ(guess_media_type("data.xyz"), "application/octet-stream");
}

}  // namespace
}  // namespace vozor::api
