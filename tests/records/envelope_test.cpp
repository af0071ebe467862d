/*
 * Checks how a reply wrapped in an ApiEnvelope is read, and how such a reply is told apart from a
 * bare record. The first tests feed texts to read_body and compare the fields, or the failure
 * description that failure_of returns. KeyMatcher and FirstErrorsText try two helpers on their
 * own: the matching of envelope keys and the choice of one text out of "errors". The remaining
 * tests deal with records whose fields are all optional, where a bare read would otherwise accept
 * an envelope and return an empty record.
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

TEST(Envelope, FieldsArePresentOnlyWhenGiven) {
    auto empty = read_body<ApiEnvelope<UnreadCountDto>>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, ApiEnvelope<UnreadCountDto>{});

    // "Data" and "OK" differ in case from the envelope's keys, so they are unknown and skipped;
    // were "OK" matched, its text "yes" would be refused as a boolean. The null data leaves that
    // field empty without hiding result.
    auto result_only = read_body<ApiEnvelope<UnreadCountDto>>(
        R"({"data":null,"result":{"count":4},"Data":{"x":1},"OK":"yes"})");
    ASSERT_TRUE(result_only);
    EXPECT_FALSE(result_only->data);
    ASSERT_TRUE(result_only->result);
    EXPECT_EQ(result_only->result->count, 4);

    // An empty list is a value, unlike null: data is present and holds no elements. The category
    // in result is given in array form, [1,"c"], where position decides the field.
    auto both = read_body<ApiEnvelope<std::vector<CategoryDto>>>(
        R"({"ok":true,"success":false,"data":[],"result":[[1,"c"]],"message":"m","error":"e",)"
        R"("errors":[]})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->ok, true);
    EXPECT_EQ(both->success, false);
    ASSERT_TRUE(both->data);
    EXPECT_TRUE(both->data->empty());
    ASSERT_TRUE(both->result);
    EXPECT_EQ(both->result->at(0).name, "c");
    EXPECT_EQ(both->message, "m");
    EXPECT_EQ(both->error, "e");
    ASSERT_TRUE(both->errors);
    EXPECT_TRUE(both->errors->is_array());

    auto null_errors = read_body<ApiEnvelope<JsonValue>>(R"({"errors":null,"data":null})");
    ASSERT_TRUE(null_errors);
    EXPECT_FALSE(null_errors->errors);
    EXPECT_FALSE(null_errors->data);
}

// The number in "invalid length" is the position at which a needed element was missing, not the
// size of the array: [] fails at 2 and three nulls at 3, while the four nulls below read as an
// empty envelope. Eight elements are one more than the envelope has. A repeated key fails even
// when its second value is null, and a good data does not excuse a broken result.
TEST(Envelope, Failures) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"error":{"code":"x"}})", "invalid type: map, expected a string"},
        {R"({"ok":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"ok":true,"ok":null})", "duplicate field `ok`"},
        {R"({"errors":1,"errors":2})", "duplicate field `errors`"},
        {R"({"data":{"count":1},"result":{}})", "missing field `count`"},
        {R"({"data":{}})", "missing field `count`"},
        {"[]", "invalid length 2, expected struct ApiEnvelope with 7 elements"},
        {"[null,null,null]", "invalid length 3, expected struct ApiEnvelope with 7 elements"},
        {"[null,null,null,null,null,null,null,null]", "trailing characters"},
        {"5", "invalid type: integer `5`, expected struct ApiEnvelope"},
    };
    for (const auto& [text, failure] : cases) {
        EXPECT_EQ(failure_of<ApiEnvelope<UnreadCountDto>>(text).description, failure) << text;
    }
    // The errors field is untyped, so a map is accepted here, whereas the error field takes text
    // and refuses a map in the first case above.
    auto errors_map = read_body<ApiEnvelope<UnreadCountDto>>(R"({"errors":{"code":"x"}})");
    ASSERT_TRUE(errors_map);
    EXPECT_EQ((*errors_map->errors)["code"], "x");
    auto four_nulls = read_body<ApiEnvelope<UnreadCountDto>>("[null,null,null,null]");
    ASSERT_TRUE(four_nulls);
    EXPECT_EQ(*four_nulls, ApiEnvelope<UnreadCountDto>{});
}

TEST(Envelope, PayloadKinds) {
    auto auth = read_body<ApiEnvelope<AuthResponse>>(
        R"({"data":{"accessToken":"a","refreshToken":"r","user":[1,"u",null,null,null]}})");
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->data->user.username, "u");
    auto untyped = read_body<ApiEnvelope<JsonValue>>(R"({"data":{"id":12},"result":[1]})");
    ASSERT_TRUE(untyped);
    EXPECT_EQ((*untyped->data)["id"], 12);
    auto tickets = read_body<ApiEnvelope<std::vector<TicketSummary>>>(R"({"data":null})");
    ASSERT_TRUE(tickets);
    EXPECT_FALSE(tickets->data);
    EXPECT_EQ(failure_of<ApiEnvelope<ProfileDto>>(R"({"data":{}})").description,
              "missing field `username`");
    // An empty object fills a record of optional fields with defaults, so data is present and
    // equals a default record. The array form is stricter: for PortalInfo, [] is refused for its
    // length although {} would read.
    auto telegram = read_body<ApiEnvelope<TelegramConnectResponse>>(R"({"data":{}})");
    ASSERT_TRUE(telegram);
    EXPECT_EQ(telegram->data, TelegramConnectResponse{});
    EXPECT_EQ(failure_of<ApiEnvelope<PortalInfo>>(R"({"data":[]})").description,
              "invalid length 0, expected struct PortalInfo with 4 elements");
}

// The match is exact: another case, a trailing space, a prefix such as "dat" and the empty key all
// give none.
TEST(Envelope, KeyMatcher) {
    const std::vector<std::pair<std::string, EnvelopeField>> cases = {
        {"ok", EnvelopeField::ok},           {"success", EnvelopeField::success},
        {"data", EnvelopeField::data},       {"result", EnvelopeField::result},
        {"message", EnvelopeField::message}, {"error", EnvelopeField::error},
        {"errors", EnvelopeField::errors},   {"OK", EnvelopeField::none},
        {"error ", EnvelopeField::none},     {"", EnvelopeField::none},
        {"dat", EnvelopeField::none},
    };
    for (const auto& [key, field] : cases) {
        EXPECT_EQ(match_envelope_field(key), field) << key;
    }
}

// Keys are tried in byte order, not in the order of the text, so "a" wins over the "z" written
// first. A value counts when it is a string or a list that starts with one; others are passed
// over, as the object under "a" in the second line is. Only a list's first element is looked at,
// so [2,"x"] gives nothing.
TEST(Envelope, FirstErrorsText) {
    auto errors = [](const char* text) { return *read_body<JsonValue>(text); };
    EXPECT_EQ(first_errors_text(errors(R"({"z":"last","b":[1],"a":["first","x"]})")), "first");
    EXPECT_EQ(first_errors_text(errors(R"({"b":"text","a":{"code":"x"}})")), "text");
    EXPECT_EQ(first_errors_text(errors(R"({"a":1,"b":[],"c":[2,"x"]})")), std::nullopt);
    EXPECT_EQ(first_errors_text(errors(R"(["x"])")), std::nullopt);
    EXPECT_EQ(first_errors_text(std::optional<JsonValue>{}), std::nullopt);
    // Byte order: upper case sorts before lower case, and Cyrillic after ASCII.
    EXPECT_EQ(first_errors_text(errors(R"({"ж":"cyr","b":"lower","B":"upper"})")), "upper");
}

// Replies of the all-optional records: an object with none of the record's own keys and some
// envelope key is refused as the bare record, so the envelope read that follows gets it.
struct MendCase {
    const char* name;
    std::string text;
    bool bare_reads;
};

std::ostream& operator<<(std::ostream& os, const MendCase& c) {
    return os << c.name;
}

// Reads the text as the bare record first. When that is refused, the failure must be of the kind
// envelope_only and the same text must then read as ApiEnvelope<T>, so that a caller can retry on
// that kind.
template <class T>
void expect_mend(const MendCase& c) {
    auto bare = read_body<T>(c.text);
    EXPECT_EQ(bare.has_value(), c.bare_reads) << c.text;
    if (!bare) {
        EXPECT_EQ(bare.error().kind, ReadFailureKind::envelope_only);
        EXPECT_TRUE(bare.error().description.starts_with("envelope instead of struct "))
            << bare.error().description;
        EXPECT_TRUE(read_body<ApiEnvelope<T>>(c.text)) << c.text;
    }
}

class AllOptionalReplies : public testing::TestWithParam<MendCase> {};

// All four records share one table, so a case must suit each of them. A text with "message" would
// not: it is an own key of ForgotPasswordResponse, which would then read bare where the others
// refuse.
TEST_P(AllOptionalReplies, EnvelopeKeysAloneAreNotTheRecord) {
    expect_mend<PortalInfo>(GetParam());
    expect_mend<TelegramConnectResponse>(GetParam());
    expect_mend<NotificationListResponse>(GetParam());
    expect_mend<ForgotPasswordResponse>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Mend, AllOptionalReplies,
    testing::Values(MendCase{"EmptyObject", "{}", true},
                    MendCase{"OtherKeysOnly", R"({"x":1,"Data":{}})", true},
                    MendCase{"WrappedPayload", R"({"ok":true,"data":{}})", false},
                    MendCase{"Refusal", R"({"success":false})", false},
                    MendCase{"ResultOnly", R"({"result":null})", false},
                    MendCase{"ErrorCode", R"({"errors":{"code":"user_not_found"},"x":1})", false},
                    MendCase{"ErrorText", R"({"error":"denied"})", false}));

TEST(AllOptionalRepliesOwnKeys, OwnKeyKeepsTheBareRecord) {
    auto portal = read_body<PortalInfo>(R"({"ok":true,"organizationName":"Vozor"})");
    ASSERT_TRUE(portal);
    EXPECT_EQ(portal->organization_name, "Vozor");
    // "message" is a key of the recovery reply itself.
    auto forgot = read_body<ForgotPasswordResponse>(R"({"ok":false,"message":"sent"})");
    ASSERT_TRUE(forgot);
    EXPECT_EQ(forgot->message, "sent");
    // The array form is never an envelope.
    EXPECT_TRUE(read_body<TelegramConnectResponse>("[null,null]"));
    // A key that is given counts even when its value is null.
    EXPECT_TRUE(read_body<TelegramConnectResponse>(R"({"data":{},"connectUrl":null})"));
    // "success" alone would make this an envelope; "count" is the record's own key and keeps it
    // bare, even though its value is zero.
    auto notifications = read_body<NotificationListResponse>(R"({"success":true,"count":0})");
    ASSERT_TRUE(notifications);

    auto wrapped = read_body<ApiEnvelope<PortalInfo>>(
        R"({"ok":true,"data":{"organizationName":"Vozor","attachmentMaxCount":5}})");
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->data->attachment_max_count, 5);
    // Inside an envelope the payload is read as it stands.
    auto inner = read_body<ApiEnvelope<PortalInfo>>(R"({"data":{"ok":true}})");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->data, PortalInfo{});
    // Records with required keys are not affected.
    EXPECT_EQ(failure_of<UnreadCountDto>(R"({"ok":true,"data":{"count":1}})").description,
              "missing field `count`");
}

}  // namespace
}  // namespace vozor
