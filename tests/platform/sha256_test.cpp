// SHA-256 against the published test vectors, whole and in pieces, one context reused.

#include <gtest/gtest.h>

#include <string>

#include "platform/sha256.h"

namespace vozor::platform {
namespace {

TEST(Sha256, KnownDigestsWholeAndInPiecesFromOneContext) {
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // One context serves every case, twice each: digest() first, then start(), add() and finish().
    // State left over from the previous text would change the next digest, so the order of the
    // cases matters to what is proved.
    Sha256 sha;
    ASSERT_TRUE(sha.ready());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Sha256::Digest whole{};
        ASSERT_TRUE(sha.digest(c.text, whole));
        EXPECT_EQ(to_hex(whole), c.hex);

        ASSERT_TRUE(sha.start());
        // 7777 is not a multiple of SHA-256's 64-byte block, so the pieces of the million-letter
        // text cut across blocks. The empty text adds nothing and goes straight from start() to
        // finish().
        for (std::size_t at = 0; at < c.text.size(); at += 7777) {
            ASSERT_TRUE(sha.add(std::string_view(c.text).substr(at, 7777)));
        }
        const auto pieces = sha.finish();
        ASSERT_TRUE(pieces);
        EXPECT_EQ(to_hex(*pieces), c.hex);
    }
}

}  // namespace
}  // namespace vozor::platform
