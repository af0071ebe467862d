/*
 * Checks how JSON replies become typed records, and what is reported when they do not. Most tests
 * hand literal text to read_body and compare the value, or hand it to failure_of and compare the
 * wording of the failure. A record may arrive as an object with named keys or as an array with
 * values in fixed positions, and much of the suite pins where the two forms differ on absent,
 * null, extra and repeated values. The last tests cover the Russian text for users and the key
 * matchers, whose results agree with the array positions. The tests share only constant input
 * strings, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace vozor {
namespace {

using test::failure_of;

// The object form and the array form of one record give the same value.
template <class T>
void expect_same_record(const std::string& object_text, const std::string& array_text) {
    // A fatal assertion here returns from this helper only, so the calling test goes on to its
    // next statement. Both results are checked before being dereferenced, and the reader's own
    // error is printed when a parse fails.
    auto object = read_body<T>(object_text);
    auto array = read_body<T>(array_text);
    ASSERT_TRUE(object) << object.error().display();
    ASSERT_TRUE(array) << array.error().display();
    EXPECT_EQ(*object, *array);
}

// The shortest valid user has only id and username: the three optional fields stay unset and the
// absent roles become an empty list.
TEST(UserRecord, PresenceAndDefaults) {
    auto minimal = read_body<UserDto>(R"({"id":5,"username":"a"})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, (UserDto{5, "a", std::nullopt, std::nullopt, std::nullopt, {}}));

    // Null is accepted for an optional text and leaves it unset. A negative id and an empty
    // username are also accepted, so the reader checks types and not whether values are plausible.
    auto with_nulls =
        read_body<UserDto>(R"({"id":-5,"username":"","displayName":null,"roles":[]})");
    ASSERT_TRUE(with_nulls);
    EXPECT_EQ(with_nulls->id, -5);
    EXPECT_FALSE(with_nulls->display_name);

    // The description carries no position; display() adds that.
    EXPECT_EQ(failure_of<UserDto>(R"({"id":5})").description, "missing field `username`");
    // Absent and null are different for roles: leaving the key out gives an empty list, while null
    // is a type error because the field is a list with a default, not an optional.
    EXPECT_EQ(failure_of<UserDto>(R"({"id":5,"username":"a","roles":null})").description,
              "invalid type: null, expected a sequence");
    // One bad element fails the whole record; the valid "x" before it is not kept.
    EXPECT_EQ(failure_of<UserDto>(R"({"id":5,"username":"a","roles":["x",1]})").description,
              "invalid type: integer `1`, expected a string");
}

TEST(UserRecord, ArrayFormMayLeaveOutRoles) {
    // Five elements are enough because only roles, the sixth, has a default. The optional fields
    // before it still need an explicit null to hold their places.
    expect_same_record<UserDto>(R"({"id":1,"username":"a","email":"e"})",
                                R"([1,"a",null,"e",null])");
    expect_same_record<UserDto>(R"({"id":1,"username":"a","roles":["r"]})",
                                R"([1,"a",null,null,null,["r"]])");
    // Four elements stop short of the fifth, which has no default. The message still names the
    // full size of 6, although 5 would have been accepted.
    EXPECT_EQ(failure_of<UserDto>(R"([1,"a",null,null])").description,
              "invalid length 4, expected struct UserDto with 6 elements");
    // An array that is too long is reported differently from one that is too short: after six
    // values the closing bracket is due, so the 7 counts as trailing text and no length is given.
    EXPECT_EQ(failure_of<UserDto>(R"([1,"a",null,null,null,[],7])").description,
              "trailing characters");
}

// Whitespace inside and around an empty list is allowed. In the failing list the first two users
// are valid, yet the third, which has no id, makes the whole read fail, so a caller never gets a
// partial list.
TEST(UserRecord, ListsFailWhole) {
    auto empty = read_body<std::vector<UserDto>>(" [ ] ");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(failure_of<std::vector<UserDto>>(
                  R"([{"id":1,"username":"a"},{"id":2,"username":"b"},{"username":"c"}])")
                  .description,
              "missing field `id`");
}

// Keys may come in any order, and the unknown key "x" is skipped.
TEST(AuthRecord, UserIsRequiredAndReadWhole) {
    auto read = read_body<AuthResponse>(
        R"({"refreshToken":"r","accessToken":"a","user":{"id":1,"username":"u"},"x":1})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->access_token, "a");
    EXPECT_EQ(read->user.username, "u");
    // All three fields are absent here, but only one is named. The accessToken field is reported
    // first, so changing the order of the checks would change this message.
    EXPECT_EQ(failure_of<AuthResponse>("{}").description, "missing field `accessToken`");
    EXPECT_EQ(failure_of<AuthResponse>(R"({"accessToken":"a","refreshToken":"r","user":null})")
                  .description,
              "invalid type: null, expected struct UserDto");
    // A failure inside the nested user surfaces with its own wording, without a path saying that
    // it came from "user".
    EXPECT_EQ(failure_of<AuthResponse>(R"({"accessToken":"a","refreshToken":"r","user":{"id":1}})")
                  .description,
              "missing field `username`");
    EXPECT_EQ(failure_of<AuthResponse>(R"(["a","r"])").description,
              "invalid length 2, expected struct AuthResponse with 3 elements");
}

// Both fields accept null, yet an empty array is refused. Being nullable does not make a position
// optional in the array form; that takes a default, as with the roles of a user.
TEST(ForgotPasswordRecord, EveryPositionOfTheArrayFormIsDue) {
    auto read = read_body<ForgotPasswordResponse>(R"([null,null])");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, ForgotPasswordResponse{});
    EXPECT_EQ(failure_of<ForgotPasswordResponse>("[]").description,
              "invalid length 0, expected struct ForgotPasswordResponse with 2 elements");
}

TEST(TicketSummaryRecord, ObjectAndArrayForms) {
    // The nested assignee follows the form rules by itself, so its array has five elements and
    // omits roles. The empty createdAt must match an empty string and not null, and the statusId
    // inside the unknown "x" is skipped with its parent.
    expect_same_record<TicketSummary>(
        R"({"hasUnread":false,"id":3,"priority":"p","status":"s","subject":"t",)"
        R"("assignee":{"id":2,"username":"b"},"createdAt":"","x":{"statusId":1}})",
        R"([3,"t","s","p",null,"",null,[2,"b",null,null,null],false,null])");
    // Nine values are one short. The tenth, requester, could be null but must still be present.
    EXPECT_EQ(failure_of<TicketSummary>(R"([3,"t","s","p",null,null,null,null,null])").description,
              "invalid length 9, expected struct TicketSummary with 10 elements");
    EXPECT_EQ(
        failure_of<TicketSummary>(R"([3,"t","s",null,null,null,null,null,null,null])").description,
        "invalid type: null, expected a string");
    EXPECT_EQ(failure_of<TicketSummary>(R"({"id":1,"subject":"s","status":"x"})").description,
              "missing field `priority`");
    // An empty object is not taken as "no assignee"; it is read as a user and fails on its first
    // required field.
    EXPECT_EQ(failure_of<TicketSummary>(
                  R"({"id":1,"subject":"s","status":"x","priority":"p","assignee":{}})")
                  .description,
              "missing field `id`");
    EXPECT_EQ(failure_of<TicketSummary>(
                  R"({"id":1,"subject":"s","status":"x","priority":"p","hasUnread":1})")
                  .description,
              "invalid type: integer `1`, expected a boolean");
}

// Deliberately awkward input for the object form: watchers come first, spacing is uneven,
// technicalInfo is empty, and the unknown "extra" holds nested brackets that must be skipped as
// one value.
const std::string kDetailObject =
    R"({ "watchers" : [ {"id":9,"username":"w"} ] , "id" : 1, "subject":"s", "description":"",)"
    R"( "status":"open", "statusId":2, "category":"c", "categoryId":3, "priority":"p",)"
    R"( "source":"web", "createdAt":"c1", "updatedAt":"u1", "dueAt":null,)"
    R"( "requester":{"id":4,"username":"r"}, "requesterOrganization":"o", "assignee":null,)"
    R"( "technicalInfo":{}, "comments":[{"id":5,"body":"b","isInternal":true}],)"
    R"( "attachments":[{"id":6,"fileName":"f"}], "extra":[[[{}]]] })";

// The same ticket by position, 19 values in all, with watchers last at index 18. The empty
// technicalInfo object becomes seven nulls here. The watcher spells out an empty roles list, which
// must equal the omitted one in the object form. Any change to one constant has to be mirrored in
// the other.
const std::string kDetailArray =
    R"([1,"s","","open",2,"c",3,"p","web","c1","u1",null,[4,"r",null,null,null],"o",null,)"
    R"([null,null,null,null,null,null,null],[[5,"b",null,null,true,null]],[[6,"f",null]],)"
    R"([[9,"w",null,null,null,[]]]])";

TEST(TicketDetailRecord, ObjectAndArrayForms) {
    expect_same_record<TicketDetail>(kDetailObject, kDetailArray);
    auto read = read_body<TicketDetail>(kDetailObject);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->category_id, 3);
    // An empty object yields a present TechnicalInfo with its fields unset, whereas the null
    // assignee yields no value at all. The two cases must stay distinguishable.
    ASSERT_TRUE(read->technical_info);
    EXPECT_EQ(*read->technical_info, TechnicalInfo{});
    EXPECT_FALSE(read->assignee);
    // Fatal on purpose, since the next line indexes the first comment.
    ASSERT_EQ(read->comments.size(), 1u);
    EXPECT_TRUE(read->comments[0].is_internal);

    // Cuts the text just before the watchers value and closes the array again, leaving 18
    // elements. The search relies on the exact characters that open the watchers list in
    // kDetailArray; if they change, nothing is cut and the added bracket produces a different
    // failure.
    std::string short_array = kDetailArray;
    short_array = short_array.substr(0, short_array.rfind(",[[9")) + "]";
    EXPECT_EQ(failure_of<TicketDetail>(short_array).description,
              "invalid length 18, expected struct TicketDetail with 19 elements");
}

TEST(TicketDetailRecord, RequiredListsAndNestedFailures) {
    // The text ends with a comma and an open object, so each case must append at least one member
    // and the closing brace.
    const std::string head =
        R"({"id":1,"subject":"s","description":"d","status":"x","statusId":2,"priority":"p",)";
    // Unlike the roles of a user, the lists of a ticket have no default: absent is an error here,
    // and so is null in the next case.
    EXPECT_EQ(failure_of<TicketDetail>(head + R"("attachments":[],"watchers":[]})").description,
              "missing field `comments`");
    EXPECT_EQ(failure_of<TicketDetail>(head + R"("comments":null,"attachments":[],"watchers":[]})")
                  .description,
              "invalid type: null, expected a sequence");
    EXPECT_EQ(
        failure_of<TicketDetail>(
            head +
            R"("comments":[{"id":1,"body":"b","isInternal":false},{"id":2,"isInternal":false}],)"
            R"("attachments":[],"watchers":[]})")
            .description,
        "missing field `body`");
    // A key counts as seen even when its value was null, so the second category is a duplicate
    // rather than a late first value.
    EXPECT_EQ(failure_of<TicketDetail>(
                  head +
                  R"("category":null,"category":"c","comments":[],"attachments":[],"watchers":[]})")
                  .description,
              "duplicate field `category`");
    EXPECT_EQ(failure_of<TicketDetail>(
                  head +
                  R"("technicalInfo":{"hostname":5},"comments":[],"attachments":[],"watchers":[]})")
                  .description,
              "invalid type: integer `5`, expected a string");
    // Several required fields are absent; status is the one named because id, subject and
    // description were supplied.
    EXPECT_EQ(failure_of<TicketDetail>(R"({"id":1,"subject":"s","description":"d"})").description,
              "missing field `status`");
}

TEST(CommentRecords, FormsAndRequiredFlag) {
    // The array has no place holding "x", so the two forms are equal only because "platform" is
    // not a field of TechnicalInfo and is skipped. The address sits at the second of the seven
    // positions.
    expect_same_record<CommentDto>(
        R"({"isInternal":false,"body":"","id":1,"technicalInfo":{"externalIp":"1.2.3.4","platform":"x"}})",
        R"([1,"",null,null,false,[null,"1.2.3.4",null,null,null,null,null]])");
    EXPECT_EQ(failure_of<CommentDto>(R"({"id":1,"body":"b"})").description,
              "missing field `isInternal`");
    EXPECT_EQ(failure_of<CommentDto>(R"({"id":1,"body":"b","isInternal":null})").description,
              "invalid type: null, expected a boolean");
    // The repeat is caught for a nested record too, and again the earlier null does not excuse it.
    EXPECT_EQ(
        failure_of<CommentDto>(
            R"({"id":1,"body":"b","isInternal":true,"technicalInfo":null,"technicalInfo":{}})")
            .description,
        "duplicate field `technicalInfo`");
    // An empty object is a valid TechnicalInfo, but an empty array is not: its seven positions are
    // all due even though each may be null.
    EXPECT_EQ(failure_of<TechnicalInfo>("[]").description,
              "invalid length 0, expected struct TechnicalInfo with 7 elements");

    // A ticket's attachments, in both forms, a negative size kept.
    auto ticket = read_body<TicketDetail>(
        R"({"id":1,"subject":"s","description":"d","status":"x","statusId":2,"priority":"p",)"
        R"("comments":[],"watchers":[],"attachments":[{"id":1,"fileName":"f","size":-7},)"
        R"([2,"g",null]]})");
    // The two attachments use different forms within one list, because each element is read by its
    // own opening bracket and not by that of its parent.
    ASSERT_TRUE(ticket) << ticket.error().display();
    const std::vector<AttachmentDto>& attachments = ticket->attachments;
    // Fatal, so that the indexing below stays within the list.
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].size, -7);
    EXPECT_EQ(attachments[1].file_name, "g");
    EXPECT_FALSE(attachments[1].size);
}

TEST(ProfileRecords, TextsAndTheTelegramFlag) {
    auto read = read_body<ProfileDto>(
        R"({"telegramPersonalEnabled":true,"organizationName":"","email":"","username":"u",)"
        R"("telegramChatId":"12345"})");
    ASSERT_TRUE(read);
    // The chat id is text made of digits. The reader does not convert between numbers and strings,
    // so the same digits without quotes are refused below.
    EXPECT_EQ(read->telegram_chat_id, "12345");
    EXPECT_TRUE(read->telegram_personal_enabled);
    EXPECT_EQ(
        failure_of<ProfileDto>(
            R"({"username":"u","email":"e","organizationName":"o","telegramPersonalEnabled":true,"telegramChatId":12345})")
            .description,
        "invalid type: integer `12345`, expected a string");
    EXPECT_EQ(failure_of<ProfileDto>(R"({"username":"u","email":"e","organizationName":"o"})")
                  .description,
              "missing field `telegramPersonalEnabled`");
    EXPECT_EQ(failure_of<ProfileDto>(R"(["u","e","o",null,null,null,null])").description,
              "invalid length 7, expected struct ProfileDto with 8 elements");
    // Type errors call a JSON object "map" and a JSON array "sequence", whatever record is being
    // read.
    EXPECT_EQ(failure_of<TelegramConnectResponse>(R"({"connectUrl":{}})").description,
              "invalid type: map, expected a string");
    EXPECT_EQ(failure_of<TelegramConnectResponse>(R"(["b"])").description,
              "invalid length 1, expected struct TelegramConnectResponse with 2 elements");
}

// Here every field has a default, so an empty object, an empty array and an object with only
// unknown keys all give the default value.
TEST(NotificationRecords, ListDefaultsApplyToAbsenceOnly) {
    const NotificationListResponse defaults{};
    for (const char* text : {"{}", "[]", R"({"other":[1]})"}) {
        auto read = read_body<NotificationListResponse>(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(*read, defaults) << text;
    }
    // The array form may stop after any defaulted field: a single 3 fills count and leaves the
    // rest at their defaults.
    auto count_only = read_body<NotificationListResponse>("[3]");
    ASSERT_TRUE(count_only);
    EXPECT_EQ(count_only->count, 3);
    auto negative = read_body<NotificationListResponse>(R"({"lastId":-5})");
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->last_id, -5);

    // A default covers an absent key but not a null one. Only the first 19 characters, up to and
    // including the comma, are compared, because the rest names the expected type and that differs
    // between the list and the numbers.
    for (const char* key : {"count", "notifications", "lastId"}) {
        EXPECT_EQ(failure_of<NotificationListResponse>(std::string(R"({")") + key + R"(":null})")
                      .description.substr(0, 19),
                  "invalid type: null,")
            << key;
    }
    // Three values fill the record, so the fourth is trailing text.
    EXPECT_EQ(failure_of<NotificationListResponse>("[1,[],2,3]").description,
              "trailing characters");
    EXPECT_EQ(failure_of<NotificationListResponse>(R"({"notifications":[],"notifications":[]})")
                  .description,
              "duplicate field `notifications`");
    EXPECT_EQ(failure_of<NotificationListResponse>(
                  R"({"notifications":[{"id":1,"isRead":true},{"id":2}]})")
                  .description,
              "missing field `isRead`");
}

TEST(NotificationRecords, NotificationAndUnreadCount) {
    // The whitespace after the commas is part of the check. The fourth position is isRead, the one
    // flag that must not be null.
    expect_same_record<NotificationDto>(R"({"id":7,"isRead":false})",
                                        "[7, null, null, false, null, null, null, null]");
    EXPECT_EQ(failure_of<NotificationDto>("[7,null,null,false,null,null,null]").description,
              "invalid length 7, expected struct NotificationDto with 8 elements");
    // A number written with a fraction is refused for an integer field even when its value is
    // whole, so 5.0 is not read as 5.
    EXPECT_EQ(failure_of<NotificationDto>(R"({"id":1,"isRead":true,"ticketId":5.0})").description,
              "invalid type: floating point `5.0`, expected i64");
    // The message uses the singular "element" when the record has one field.
    EXPECT_EQ(failure_of<UnreadCountDto>("[]").description,
              "invalid length 0, expected struct UnreadCountDto with 1 element");
    EXPECT_EQ(failure_of<UnreadCountDto>("[1,2]").description, "trailing characters");
    auto count = read_body<UnreadCountDto>(R"({"count":-1})");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->count, -1);
}

// An entry is selected when it is unread and its ticket id equals the one asked for. Of the five,
// the second is already read, the third has no ticket and the fourth belongs to ticket 13. The
// first and last share id 1 and both remain, so the result is not deduplicated.
TEST(NotificationRecords, UnreadIdsOfOneTicket) {
    std::vector<NotificationDto> list(5);
    list[0] = {1, {}, {}, false, 12, {}, {}, {}};
    list[1] = {2, {}, {}, true, 12, {}, {}, {}};
    list[2] = {3, {}, {}, false, std::nullopt, {}, {}, {}};
    list[3] = {4, {}, {}, false, 13, {}, {}, {}};
    list[4] = {1, {}, {}, false, 12, {}, {}, {}};
    EXPECT_EQ(unread_notification_ids_for_ticket(list, 12), (std::vector<std::int64_t>{1, 1}));
    EXPECT_TRUE(unread_notification_ids_for_ticket({}, 12).empty());
}

TEST(CatalogueRecords, CategoriesFilesAndPortal) {
    expect_same_record<CategoryDto>(R"({ "name" : "c" , "id" : 7 })", R"([7,"c"])");
    expect_same_record<FileResourceDto>(R"({"id":1,"title":"t","fileName":"f","size":null})",
                                        R"([1,"t",null,"f",null,null])");
    EXPECT_EQ(failure_of<std::vector<FileResourceDto>>(
                  R"([{"id":1,"title":"t","fileName":"f","size":1.5}])")
                  .description,
              "invalid type: floating point `1.5`, expected i64");
    // The fourth position is fileName, which is required, so null fails there while the null
    // before it is accepted.
    EXPECT_EQ(failure_of<FileResourceDto>(R"([1,"t",null,null,null,null])").description,
              "invalid type: null, expected a string");

    auto portal = read_body<PortalInfo>(
        R"({"attachmentAllowedExtensions":" .png, jpg ,.PDF","attachmentMaxFileSizeMb":4294967296,)"
        R"("attachmentMaxCount":-1})");
    ASSERT_TRUE(portal);
    // The list of extensions stays exactly as sent, with its spaces, dots and capitals; splitting
    // or normalising it is left to whoever uses the value.
    EXPECT_EQ(portal->attachment_allowed_extensions, " .png, jpg ,.PDF");
    // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit integer can hold, so
    // narrowing this field would break the test.
    EXPECT_EQ(portal->attachment_max_file_size_mb, 4294967296);
    EXPECT_EQ(portal->attachment_max_count, -1);
    EXPECT_EQ(failure_of<PortalInfo>(R"({"attachmentAllowedExtensions":["png"]})").description,
              "invalid type: sequence, expected a string");
    EXPECT_EQ(failure_of<PortalInfo>("[null,null,null]").description,
              "invalid length 3, expected struct PortalInfo with 4 elements");
}

TEST(UpdateFeedRecords, DefaultsAndHistory) {
    // Version and url are enough in the array form, since the four fields after them may be left
    // out. Newlines after the value do not count as trailing text.
    auto minimal = read_body<UpdateFeed>("[\"1.2\",\"https://u\"]\n\n");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, (UpdateFeed{"1.2", "https://u", {}, {}, {}, {}}));
    // A null history equals an absent one, in contrast to the roles of a user, because this list
    // is itself optional.
    expect_same_record<UpdateFeed>(R"({"version":"1.2","url":"https://u","history":null})",
                                   R"(["1.2","https://u",null,null,null,null])");

    // History entries may mix both forms, and the unknown "date" is dropped.
    auto history = read_body<UpdateFeed>(
        R"({"url":"u","version":"2","history":[{"version":"1","notes":"n","date":"x"},["0","m"]],"size":0})");
    ASSERT_TRUE(history);
    ASSERT_TRUE(history->history);
    EXPECT_EQ(*history->history, (std::vector<UpdateHistoryEntry>{{"1", "n"}, {"0", "m"}}));
    EXPECT_EQ(history->size, 0u);
    auto empty_history = read_body<UpdateFeed>(R"({"version":"1","url":"u","history":[]})");
    ASSERT_TRUE(empty_history);
    // An empty history is present but holds nothing, which is not the same as no history.
    ASSERT_TRUE(empty_history->history);
    EXPECT_TRUE(empty_history->history->empty());

    EXPECT_EQ(failure_of<UpdateFeed>(R"(["1"])").description,
              "invalid length 1, expected struct UpdateFeed with 6 elements");
    EXPECT_EQ(failure_of<UpdateFeed>(R"(["1","u",null,null,null,null,null])").description,
              "trailing characters");
    EXPECT_EQ(failure_of<UpdateFeed>(R"({"url":"u"})").description, "missing field `version`");
    EXPECT_EQ(failure_of<UpdateFeed>(R"({"version":"1","url":"u","history":[{"version":"0"}]})")
                  .description,
              "missing field `notes`");
    EXPECT_EQ(failure_of<UpdateFeed>(R"({"version":"1","url":"u","history":{}})").description,
              "invalid type: map, expected a sequence");
    // Key matching is case-sensitive: "Version" is skipped as unknown, and the required field is
    // then reported as absent.
    EXPECT_EQ(failure_of<UpdateFeed>(R"({"Version":"1","url":"u"})").description,
              "missing field `version`");
    // The first object takes up columns 1 to 25, so the second opening brace is at column 26.
    EXPECT_EQ(failure_of<UpdateFeed>(R"({"version":"1","url":"u"}{})").display(),
              "trailing characters at line 1 column 26");
}

// What the user is told of a reply the client cannot read, one case or more for every kind of
// failure: in Russian, with the place.
TEST(ReadFailures, EveryKindInTheUsersWords) {
    // Function pointers let one table cover several record types. Columns start at 1 and count
    // bytes: in the last row the three Cyrillic letters take two bytes each in UTF-8, which puts
    // the closing brace at 31 and not 28. The place depends on the kind: an absent field points to
    // the closing brace, a repeated key to its closing quote, and a bad number to its last digit.
    // An array that is too short counts as a wrong type, while -1 and 1e999 for size count as
    // invalid values.
    const struct {
        std::string text;
        test::FailureReader read;
        ReadFailureKind kind;
        std::string_view told;
    } cases[] = {
        {"<html>", &failure_of<UpdateFeed>, ReadFailureKind::not_json,
         "текст не в формате JSON (строка 1, столбец 1)"},
        {R"({"version":"1",})", &failure_of<UpdateFeed>, ReadFailureKind::not_json,
         "текст не в формате JSON (строка 1, столбец 16)"},
        {"{\"version\":\n\"1", &failure_of<UpdateFeed>, ReadFailureKind::truncated,
         "текст обрывается (строка 2, столбец 2)"},
        {"[\"1\",\"u\",null,null,null,null,null]", &failure_of<UpdateFeed>,
         ReadFailureKind::trailing_text, "лишний текст после данных (строка 1, столбец 30)"},
        {R"({"version":"1","url":"u"} {})", &failure_of<UpdateFeed>, ReadFailureKind::trailing_text,
         "лишний текст после данных (строка 1, столбец 27)"},
        {test::nested(128), &failure_of<JsonValue>, ReadFailureKind::too_deep,
         "слишком глубокая вложенность (строка 1, столбец 128)"},
        {R"({"version":"1"})", &failure_of<UpdateFeed>, ReadFailureKind::missing_field,
         "нет поля «url» (строка 1, столбец 15)"},
        {R"({"version":"1","url":"u","url":"v"})", &failure_of<UpdateFeed>,
         ReadFailureKind::duplicate_field, "поле «url» повторяется (строка 1, столбец 30)"},
        {R"({"version":1,"url":"u"})", &failure_of<UpdateFeed>, ReadFailureKind::wrong_type,
         "значение неверного типа (строка 1, столбец 12)"},
        {R"(["1"])", &failure_of<UpdateFeed>, ReadFailureKind::wrong_type,
         "значение неверного типа (строка 1, столбец 5)"},
        {R"({"version":"1","url":"u","size":-1})", &failure_of<UpdateFeed>,
         ReadFailureKind::invalid_value, "недопустимое значение (строка 1, столбец 34)"},
        {R"({"version":"1","url":"u","size":1e999})", &failure_of<UpdateFeed>,
         ReadFailureKind::invalid_value, "недопустимое значение (строка 1, столбец 37)"},
        // Valid JSON, but only the envelope's keys where the bare record is read.
        {R"({"ok":false,"message":"нет"})", &failure_of<PortalInfo>, ReadFailureKind::envelope_only,
         "в ответе нет данных, только служебные поля (строка 1, столбец 31)"},
    };
    // The checks are non-fatal and print the input, so one run shows each row that fails.
    for (const auto& c : cases) {
        const ReadFailure f = c.read(c.text);
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.user_text(), c.told) << c.text;
    }
}

// A matcher returns the index of the key in its table, or -1 when there is no exact match; a
// different case or a trailing space is enough to miss. The indexes agree with the array form,
// where requester is the last of 10 values and watchers the last of 19, so reordering a table is a
// change of format.
TEST(Matchers, KeysArePositionsInTheirTables) {
    EXPECT_EQ(match_ticket_summary_field("requester"), 9);
    EXPECT_EQ(match_ticket_summary_field("Requester"), -1);
    EXPECT_EQ(match_ticket_detail_field("watchers"), 18);
    EXPECT_EQ(match_user_dto_field("roles"), 5);
    EXPECT_EQ(match_update_feed_field("history"), 5);
    EXPECT_EQ(match_update_feed_field("url "), -1);
    EXPECT_EQ(match_portal_info_field("attachmentMaxCount"), 3);
}

}  // namespace
}  // namespace vozor
