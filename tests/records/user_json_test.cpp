/*
 * Checks the JSON text written for a UserDto, first against literal texts, then by sending users
 * through user_to_json and read_body and comparing what comes back. The literals pin the writer
 * alone, while the round trip fails when either direction strays. Bytes that are not UTF-8 have a
 * test of their own, since they cannot come back unchanged.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace vozor {
namespace {

TEST(UserToJson, WritesAllSixKeysCompactly) {
    const UserDto user{7, "u", std::nullopt, std::nullopt, std::nullopt, {}};
    EXPECT_EQ(user_to_json(user),
              R"({"id":7,"username":"u","displayName":null,"email":null,"role":null,"roles":[]})");
    const UserDto full{-3, "", "Анна", "", "admin", {"a", "b"}};
    EXPECT_EQ(
        user_to_json(full),
        R"({"id":-3,"username":"","displayName":"Анна","email":"","role":"admin","roles":["a","b"]})");
}

TEST(UserToJson, SmallestEscaping) {
    const UserDto user{1, "q\"\\\n\x01\x1b\b\t\f\r\x7f/Ж", std::nullopt, std::nullopt, std::nullopt,
                       {}};
    const std::string text = user_to_json(user);
    EXPECT_NE(text.find(R"("username":"q\"\\\n\u0001\u001b\b\t\f\r)"
                        "\x7f"
                        R"(/Ж")"),
              std::string::npos)
        << text;
}

TEST(UserToJson, ReadsBackEqual) {
    // The extremes of int64 and both absent and empty optionals must survive. The explicit length
    // 10 keeps the NUL inside the username; built from the pointer alone it would end at "nul".
    const std::vector<UserDto> users = {
        {std::numeric_limits<std::int64_t>::min(), "min", std::nullopt, "", std::nullopt, {}},
        {std::numeric_limits<std::int64_t>::max(), "max", "", std::nullopt, "r", {"", "x"}},
        {0, std::string("nul\0inside", 10), "\xF0\x9F\x98\x80 \xE2\x80\xA8", "a@b", "\x1f", {"ж"}},
    };
    for (const UserDto& user : users) {
        const std::string text = user_to_json(user);
        auto back = read_body<UserDto>(text);
        ASSERT_TRUE(back) << text << " " << back.error().display();
        EXPECT_EQ(*back, user) << text;
        EXPECT_EQ(clone_session_user(user), user);
    }
}

TEST(UserToJson, TextThatIsNotUtf8IsReplacedNotThrown) {
    // 0xFF occurs nowhere in UTF-8, and 0xC3 is a lead byte without its continuation.
    const UserDto user{1, "bad\xFF", std::nullopt, std::nullopt, std::nullopt, {"\xC3"}};
    std::string text;
    EXPECT_NO_THROW(text = user_to_json(user));
    auto back = read_body<UserDto>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->username, "bad\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vozor
