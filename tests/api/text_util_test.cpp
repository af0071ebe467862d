#include "api/text_util.h"

#include <gtest/gtest.h>

namespace vozor::api {
namespace {

TEST(TextUtil, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_text("\u00a0\u3000 a b\t\u2029"), "a b");
    EXPECT_EQ(trim_text("\u200b a"), "\u200b a");  // zero-width space is not white space
    EXPECT_TRUE(is_blank("\u2000\u200a\r\n"));
}

TEST(TextUtil, DecodesBodiesToUtf8) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string content_type;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"utf-8 default", "\xD0\x96", "", "Ж"},
        {"invalid bytes",
         "a\xFF"
         "b\xC3",
         "application/json", "a\uFFFDb\uFFFD"},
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

TEST(TextUtil, LowerCasesBeyondAscii) {
    EXPECT_EQ(lower_text("UNAUTHORIZED Ёж ÀÉ"), "unauthorized ёж àé");
}

TEST(TextUtil, GuessesMediaTypes) {
    EXPECT_EQ(guess_media_type("Scan.PDF"), "application/pdf");
    EXPECT_EQ(guess_media_type("photo.jpeg"), "image/jpeg");
    EXPECT_EQ(guess_media_type("README"), "application/octet-stream");
    EXPECT_EQ(guess_media_type("archive."), "application/octet-stream");
    EXPECT_EQ(guess_media_type("data.xyz"), "application/octet-stream");
}

}  // namespace
}  // namespace vozor::api
