/*
 * Runs broken, very deep and very long texts through the readers of single records, lists, untyped
 * values and envelopes. Each HostileCase is handed to EveryReaderAnswers, which calls expect_sane
 * once for each result type. Whether a text reads or fails is left open; what counts is that the
 * reader returns, and that a failure has a description and a position that fits the text. A new
 * record type is covered only after a line for it is added to that test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/envelope.h"
#include "test_support.h"

namespace vozor {
namespace {

// Hostile inputs and inputs that once crashed the fuzz target: every reader must give a record
// or a failure inside the text.
struct HostileCase {
    const char* name;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const HostileCase& c) {
    return os << c.name;
}

// A success is accepted without looking at the record. For a failure, the line starts at 1 but the
// column may be 0, as it is for an empty text. Columns count bytes within one line, so they cannot
// exceed the size of the whole text.
template <class T>
void expect_sane(std::string_view text) {
    auto result = read_body<T>(text);
    if (!result) {
        const ReadFailure& f = result.error();
        EXPECT_FALSE(f.description.empty());
        EXPECT_GE(f.line, 1u);
        EXPECT_LE(f.column, text.size());
    }
}

class HostileInput : public testing::TestWithParam<HostileCase> {};

// The same text takes a different path in each reader: a key that one record stores is skipped by
// another and kept whole by JsonValue. Running them all therefore puts each input through typed,
// skipping and untyped reading.
TEST_P(HostileInput, EveryReaderAnswers) {
    const std::string& text = GetParam().text;
    expect_sane<UserDto>(text);
    expect_sane<std::vector<UserDto>>(text);
    expect_sane<AuthResponse>(text);
    expect_sane<ForgotPasswordResponse>(text);
    expect_sane<std::vector<TicketSummary>>(text);
    expect_sane<TicketDetail>(text);
    expect_sane<CommentDto>(text);
    expect_sane<ProfileDto>(text);
    expect_sane<TelegramConnectResponse>(text);
    expect_sane<NotificationListResponse>(text);
    expect_sane<UnreadCountDto>(text);
    expect_sane<std::vector<CategoryDto>>(text);
    expect_sane<std::vector<FileResourceDto>>(text);
    expect_sane<PortalInfo>(text);
    expect_sane<UpdateFeed>(text);
    expect_sane<JsonValue>(text);
    expect_sane<ApiEnvelope<TicketDetail>>(text);
    expect_sane<ApiEnvelope<JsonValue>>(text);
    expect_sane<ApiEnvelope<NotificationListResponse>>(text);
}

// NulBytes passes its length, 9, because a string built from the literal alone would end at the
// NUL. DeepArrays opens 1048576 brackets and closes none, which a reader recursing without a limit
// would pay for with its stack. The exponents are too long for a 64-bit integer, so they cannot
// simply be added up digit by digit.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileInput,
    testing::Values(HostileCase{"Empty", ""}, HostileCase{"ByteOrderMark", "\xEF\xBB\xBF[]"},
                    HostileCase{"NulBytes", std::string("{\"id\":1\0}", 9)},
                    HostileCase{"DeepArrays", std::string(1 << 20, '[')},
                    HostileCase{"DeepObjects",
                                [] {
                                    std::string s;
                                    // Each round adds five bytes and one more open object, giving
                                    // 500000 bytes and 100000 levels that are never closed.
                                    for (int i = 0; i < 100000; ++i) {
                                        s += "{\"a\":";
                                    }
                                    return s;
                                }()},
                    HostileCase{"HugeNumber", "[" + std::string(1 << 20, '7') + "]"},
                    HostileCase{"HugeExponent", "{\"data\":1e99999999999999999999999999}"},
                    HostileCase{"TinyExponent", "{\"data\":-1e-99999999999999999999999999}"},
                    HostileCase{"LoneSurrogates",
                                R"({"data":"\uDFFF\uD800","message":"\uD800\uD800"})"},
                    HostileCase{"InvalidUtf8", "{\"message\":\"\xF8\x88\x80\x80\x80\"}"},
                    HostileCase{"TruncatedEscape", "[\"\\u12"},
                    HostileCase{"ManyEmptyElements", "[" +
                                                         [] {
                                                             std::string s = "{}";
                                                             // With the first {} this makes a list of 50001 empty
                                                             // objects: broad rather than deep, so no depth limit
                                                             // applies to it.
                                                             for (int i = 0; i < 50000; ++i) {
                                                                 s += ",{}";
                                                             }
                                                             return s;
                                                         }() +
                                                         "]"},
                    HostileCase{"ManyDuplicateUntypedKeys", "{\"errors\":{" + [] {
                                    std::string s = "\"k\":0";
                                    // The key "k" comes 50001 times in one object. Inside an
                                    // untyped value a repeated key is no failure, so the reader
                                    // has to replace the value each time instead of stopping at
                                    // the second.
                                    for (int i = 0; i < 50000; ++i) {
                                        s += ",\"k\":" + std::to_string(i);
                                    }
                                    return s;
                                }() + "}}"}));

}  // namespace
}  // namespace vozor
