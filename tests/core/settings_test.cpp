/*
 * Checks how settings and the session pass between memory and the store on disk: defaults, typed
 * reads, sealed tokens, queued writes, refused writes and resets. StoreTest gives each test a
 * store of its own in a temporary home. A test usually puts raw values or saves through the store,
 * then compares what the load functions return with the raw keys or the bytes of the files. Queued
 * writes run on the store's writer, so a test flushes it before it looks at the result. The tests
 * of refused writes freeze the folder, and skip themselves where the file system cannot do that.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/direct_writes.h"
#include "support/frozen_folder.h"
#include "support/key_that_stays.h"
#include "support/settle.h"
#include "support/temp_home.h"

namespace vozor {
namespace {

using platform::BinaryValue;
using platform::DwordValue;
using platform::KeyValues;
using platform::MultiTextValue;
using platform::QwordValue;
using platform::RegValue;
using platform::TextValue;

// Seals nothing and opens nothing, so a save through it has no sealed form of a token to store and
// a load gets none out of sealed bytes.
class NoKeyProtector final : public platform::DataProtector {
public:
    std::optional<std::string> protect(std::string_view) override { return std::nullopt; }
    std::optional<std::string> unprotect(std::string_view) override { return std::nullopt; }
};

// Two lowercase digits per byte, used to search the files for a token written out as hex text.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0xd0 would be negative, and its
        // shifted value would index before the start of the table.
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xf];
    }
    return out;
}

// Equal fills give equal keys, so 9 in two places opens the same tokens and 1 stands for a
// different key.
platform::ProtectionKey test_key(unsigned char fill) {
    platform::ProtectionKey key;
    key.fill(fill);
    return key;
}

class StoreTest : public ::testing::Test {
protected:
    // Declared before the store, which takes its path from it; members are destroyed in reverse
    // order, so the store goes first.
    vozor::test::TempHome home;
    SettingsStore store{std::make_shared<platform::Registry>(home.root() / "HelpDeskVozorClient"),
                        std::make_shared<platform::KeyProtector>(test_key(9))};

    // Before the home goes.
    void TearDown() override { ASSERT_TRUE(test::settle(*store.writer)); }

    // Reads the raw key without load_settings, which may write while it loads. The value() call
    // throws when the key is absent, so tests that expect no key call open_key themselves.
    KeyValues root_key() { return store.registry->open_key(platform::kRootKey).value(); }
    KeyValues session_key() { return store.registry->open_key(platform::kSessionKey).value(); }
    // Sets the given values and leaves the others of the key as they are. A failed ASSERT here
    // returns from this helper only, not from the test that called it.
    void put(std::string_view key, KeyValues values) {
        ASSERT_TRUE(store.registry->set_values(key, values));
    }
    // Every byte of every file of the store.
    std::string all_files() {
        std::string bytes;
        // Takes whatever files lie directly in the folder, not just those known to hold a key, so
        // a token left behind in a side file is found too.
        for (const auto& e : std::filesystem::directory_iterator(store.registry->root())) {
            std::ifstream in(e.path(), std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return bytes;
    }
    // The id is needed for the round trip: a stored user without one reads as no user.
    static UserDto user() {
        UserDto u;
        u.id = 17;
        u.username = "ivanov";
        u.display_name = "Иван Иванов";
        u.email = "ivanov@example.ru";
        u.roles = {"client"};
        return u;
    }
};

// Loading from an absent key also writes the defaults it returns. The whole key is compared, so an
// extra value fails as much as a missing one. The session key is not created by this.
TEST_F(StoreTest, FirstStartCreatesTheKeyWithTheDefaults) {
    const AppSettings settings = load_settings(store);
    EXPECT_EQ(settings, AppSettings{});
    // The comparison above would also hold if the default address were empty on both sides.
    EXPECT_FALSE(settings.update_base_url.empty());
    const KeyValues expected{
        {"BaseUrl", TextValue{""}},
        {"UpdateBaseUrl", TextValue{std::string(kDefaultUpdateBaseUrl)}},
        {"AutoCheckUpdates", DwordValue{1}},
        {"SoundEnabled", DwordValue{1}},
        {"StartMinimized", DwordValue{0}},
        {"AutoStartEnabled", DwordValue{1}},
        {"HideClosedTickets", DwordValue{1}},
    };
    EXPECT_EQ(root_key(), expected);
    EXPECT_EQ(store.registry->open_key(platform::kSessionKey), std::nullopt);
}

// Each flag is the opposite of its default, so a field that the save or the load leaves out comes
// back as the default and fails. The spaces around the address must survive as well.
TEST_F(StoreTest, StoredSettingsAreReadAndWrittenBackAsTheyAre) {
    AppSettings stored;
    stored.base_url = "  https://portal.example.ru  ";
    stored.update_base_url = "https://updates.example.ru";
    stored.auto_check_updates = false;
    stored.sound_enabled = false;
    stored.start_minimized = true;
    stored.autostart_enabled = false;
    stored.hide_closed_tickets = false;
    ASSERT_TRUE(test::save_settings(store, stored));
    EXPECT_EQ(load_settings(store), stored);
    // Loaded twice because a load can write values back; the second result shows that the first
    // load left them as they were.
    EXPECT_EQ(load_settings(store), stored);
}

// Blank includes the no-break space U+00A0 and the wide space U+3000, not just ASCII blanks. The
// defaults are also written back over the blank text.
TEST_F(StoreTest, BlankAddressesFallBackToTheirDefaults) {
    put(platform::kRootKey,
        {{"BaseUrl", TextValue{" \t\xc2\xa0\xe3\x80\x80"}}, {"UpdateBaseUrl", TextValue{"   "}}});
    const AppSettings settings = load_settings(store);
    EXPECT_EQ(settings.base_url, "");
    EXPECT_EQ(settings.update_base_url, kDefaultUpdateBaseUrl);
    EXPECT_EQ(root_key().at("BaseUrl"), RegValue(TextValue{""}));
    EXPECT_EQ(root_key().at("UpdateBaseUrl"),
              RegValue(TextValue{std::string(kDefaultUpdateBaseUrl)}));
}

TEST_F(StoreTest, AddressesAsMultiTextOrWithTrailingNulsAreText) {
    // The length 14 is the 12 characters of the address plus two NULs; without it the string would
    // end at the first NUL. The lines of the multi-text value are joined with a newline and its
    // empty last line is dropped.
    put(platform::kRootKey, {{"BaseUrl", TextValue{std::string("https://a.ru\0\0", 14)}},
                             {"UpdateBaseUrl", MultiTextValue{{"https://u.ru", "x", ""}}}});
    const AppSettings settings = load_settings(store);
    EXPECT_EQ(settings.base_url, "https://a.ru");
    EXPECT_EQ(settings.update_base_url, "https://u.ru\nx");
}

// A number is not turned into text, and the byte ff cannot occur in UTF-8. Either way the address
// gets its own default.
TEST_F(StoreTest, AddressThatIsNotTextOrNotUtf8IsUnreadable) {
    put(platform::kRootKey,
        {{"BaseUrl", DwordValue{1}}, {"UpdateBaseUrl", TextValue{"https://\xff.ru"}}});
    const AppSettings settings = load_settings(store);
    EXPECT_EQ(settings.base_url, "");
    EXPECT_EQ(settings.update_base_url, kDefaultUpdateBaseUrl);
}

// The two expected results tell a value that was read from one that was not: a readable value
// gives the same answer under both defaults, while an unreadable one gives back whichever default
// was passed.
struct FlagCase {
    const char* name;
    RegValue stored;
    // Read with a default of true, and with a default of false.
    bool if_default_true;
    bool if_default_false;
    friend void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }
};

// Each case is a test of its own and starts with an empty store.
class FlagRead : public StoreTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagRead, FollowsTheTypedReadRulesAndIsStoredAs32BitAfterStart) {
    const auto& c = GetParam();
    put(platform::kRootKey, {{"AutoCheckUpdates", c.stored}, {"StartMinimized", c.stored}});
    // Taken before load_settings below, which replaces the stored values with 32-bit ones; a later
    // snapshot would no longer hold the type under test.
    const KeyValues key = root_key();
    EXPECT_EQ(read_setting_value(key, "AutoCheckUpdates", true), c.if_default_true);
    EXPECT_EQ(read_setting_value(key, "AutoCheckUpdates", false), c.if_default_false);

    const AppSettings settings = load_settings(store);  // defaults: true and false
    EXPECT_EQ(settings.auto_check_updates, c.if_default_true);
    EXPECT_EQ(settings.start_minimized, c.if_default_false);
    // What is written back is 0 or 1, not the number that was read: 4000000000 comes back as 1,
    // and an unreadable value is replaced by its default.
    EXPECT_EQ(root_key().at("AutoCheckUpdates"), RegValue(DwordValue{c.if_default_true ? 1u : 0u}));
    EXPECT_EQ(root_key().at("StartMinimized"), RegValue(DwordValue{c.if_default_false ? 1u : 0u}));
}

// Text counts when it is digits after at most one plus sign, up to 4294967295, the largest 32-bit
// number; one more is unreadable. A NUL ends the text, so "0", NUL, "1" reads as 0. That literal
// is split in two because \0 followed directly by 1 would be a single octal escape. Numbers of 64
// bits are not read as flags, not even 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagRead,
    ::testing::Values(FlagCase{"DwordZero", DwordValue{0}, false, false},
                      FlagCase{"DwordOne", DwordValue{1}, true, true},
                      FlagCase{"DwordLarge", DwordValue{4000000000u}, true, true},
                      FlagCase{"TextZero", TextValue{"0"}, false, false},
                      FlagCase{"TextOne", TextValue{"1"}, true, true},
                      FlagCase{"TextPlusSeven", TextValue{"+7"}, true, true},
                      FlagCase{"TextLeadingZeros", TextValue{"000"}, false, false},
                      FlagCase{"TextLargest", TextValue{"4294967295"}, true, true},
                      FlagCase{"TextUpToFirstNul",
                               TextValue{std::string("0\0"
                                                     "1",
                                                     3)},
                               false, false},
                      FlagCase{"TextMinusOne", TextValue{"-1"}, true, false},
                      FlagCase{"TextBlankThenOne", TextValue{" 1"}, true, false},
                      FlagCase{"TextOneThenBlank", TextValue{"1 "}, true, false},
                      FlagCase{"TextWord", TextValue{"yes"}, true, false},
                      FlagCase{"TextEmpty", TextValue{""}, true, false},
                      FlagCase{"TextPlusOnly", TextValue{"+"}, true, false},
                      FlagCase{"TextTwoSigns", TextValue{"++1"}, true, false},
                      FlagCase{"TextTooLarge", TextValue{"4294967296"}, true, false},
                      FlagCase{"TextNotUtf8", TextValue{"1\xff"}, true, false},
                      FlagCase{"Qword64Bit", QwordValue{0}, true, false},
                      FlagCase{"QwordOne", QwordValue{1}, true, false},
                      FlagCase{"MultiText", MultiTextValue{{"1"}}, true, false},
                      FlagCase{"Binary", BinaryValue{std::string("\x01\x00\x00\x00", 4)}, true,
                               false}),
    [](const auto& info) { return info.param.name; });

// An empty key stands for a value that was never stored.
TEST_F(StoreTest, MissingFlagGivesItsDefault) {
    EXPECT_TRUE(read_setting_value({}, "AutoCheckUpdates", true));
    EXPECT_FALSE(read_setting_value({}, "AutoCheckUpdates", false));
}

TEST_F(StoreTest, SessionRoundTripsWithTokensSealed) {
    AuthSession session;
    session.access_token = "access-7f3a9c1e5b";
    session.refresh_token = "refresh-0d2e4f6a8b";
    session.user = user();
    // Larger than 32 bits can hold (4294967295), so an id narrowed on the way would not come back
    // equal.
    session.last_notification_id = 9000000000;
    ASSERT_TRUE(test::save_session(store, session));
    EXPECT_EQ(load_session(store), session);

    const KeyValues key = session_key();
    // The type tells the two forms apart: a sealed token is stored as binary, while text is read
    // as a plain token.
    EXPECT_TRUE(std::holds_alternative<BinaryValue>(key.at("AccessToken")));
    EXPECT_TRUE(std::holds_alternative<BinaryValue>(key.at("RefreshToken")));
    EXPECT_EQ(key.at("LastNotificationId"), RegValue(QwordValue{9000000000}));
    EXPECT_EQ(key.at("User"), RegValue(TextValue{user_to_json(user())}));
    const std::string bytes = all_files();
    for (const std::string& token : {*session.access_token, *session.refresh_token}) {
        // Searches for the last ten characters, the part that makes the token distinct, so a token
        // written only in part is found too. The next check looks for its first ten bytes as 20
        // hex digits, in case the file holds binary values as hex.
        EXPECT_EQ(bytes.find(token.substr(token.size() - 10)), std::string::npos);
        EXPECT_EQ(bytes.find(hex(token).substr(0, 20)), std::string::npos);
    }

    // Another key cannot open them: signed out, the rest of the session kept.
    SettingsStore other{store.registry, std::make_shared<platform::KeyProtector>(test_key(1))};
    // The registry is the same and only the key differs, so the tokens are still in the store but
    // do not open. The user is not sealed and reads as before.
    const AuthSession foreign = load_session(other);
    EXPECT_EQ(foreign.access_token, std::nullopt);
    EXPECT_EQ(foreign.refresh_token, std::nullopt);
    EXPECT_EQ(foreign.user, user());
}

// Without a seal the token is replaced by empty text, not written in the clear, and the save still
// reports success. The next load is therefore signed out but still knows the user.
TEST_F(StoreTest, TokenThatCannotBeSealedIsNotStored) {
    SettingsStore unsealed{store.registry, std::make_shared<NoKeyProtector>()};
    AuthSession session;
    session.access_token = "access-secret-1234";
    session.refresh_token = "refresh-secret-5678";
    session.user = user();
    ASSERT_TRUE(test::save_session(unsealed, session));
    EXPECT_EQ(session_key().at("AccessToken"), RegValue(TextValue{""}));
    EXPECT_EQ(session_key().at("RefreshToken"), RegValue(TextValue{""}));
    // Both tokens contain this word and nothing else that is saved does, so one search covers the
    // two.
    EXPECT_EQ(all_files().find("secret"), std::string::npos);
    const AuthSession loaded = load_session(unsealed);
    EXPECT_EQ(loaded.access_token, std::nullopt);
    EXPECT_EQ(loaded.user, user());
}

// A token found as text is used as it is, and multi-text is read as text here too. The save then
// turns both values into binary.
TEST_F(StoreTest, PlainTextTokenIsUsedAndSealedAtTheNextSave) {
    put(platform::kSessionKey, {{"AccessToken", TextValue{"plain-access"}},
                                {"RefreshToken", MultiTextValue{{"plain-refresh"}}}});
    AuthSession session = load_session(store);
    EXPECT_EQ(session.access_token, "plain-access");
    EXPECT_EQ(session.refresh_token, "plain-refresh");
    ASSERT_TRUE(test::save_session(store, session));
    EXPECT_TRUE(std::holds_alternative<BinaryValue>(session_key().at("AccessToken")));
    // The old text has to be gone from the files, not merely superseded by a newer value.
    EXPECT_EQ(all_files().find("plain-"), std::string::npos);
    EXPECT_EQ(load_session(store), session);
}

struct SessionCase {
    const char* name;
    // Holds only the values the case is about; the rest of the session key is absent.
    KeyValues stored;
    AuthSession expected;
    friend void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }
};

// The other fields stay as in a signed-out session, so comparing whole sessions also shows that
// nothing else was read.
AuthSession with_id(std::int64_t id) {
    AuthSession s;
    s.last_notification_id = id;
    return s;
}

AuthSession with_token(std::string token) {
    AuthSession s;
    s.access_token = std::move(token);
    return s;
}

class SessionRead : public StoreTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionRead, UnreadableValuesGiveNone) {
    put(platform::kSessionKey, GetParam().stored);
    EXPECT_EQ(load_session(store), GetParam().expected);
}

// An id is read from 32 or 64 bits but not from text, and one above the signed range gives 0
// instead of wrapping to -1. Empty token text means no token, yet " t " keeps its spaces, since a
// token is not trimmed. Binary data that the protector cannot open gives no token. A user that is
// blank, is not JSON or lacks an id gives no user.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionRead,
    ::testing::Values(
        SessionCase{"IdAs32Bit", {{"LastNotificationId", DwordValue{42}}}, with_id(42)},
        SessionCase{
            "IdAs64Bit", {{"LastNotificationId", QwordValue{1ull << 40}}}, with_id(1ll << 40)},
        SessionCase{"IdAsText", {{"LastNotificationId", TextValue{"42"}}}, with_id(0)},
        SessionCase{"IdBeyondSignedRange", {{"LastNotificationId", QwordValue{~0ull}}}, with_id(0)},
        SessionCase{"EmptyTokenText", {{"AccessToken", TextValue{""}}}, AuthSession{}},
        SessionCase{"TokenKeptUntrimmed", {{"AccessToken", TextValue{" t "}}}, with_token(" t ")},
        SessionCase{"TokenAs32Bit", {{"AccessToken", DwordValue{5}}}, AuthSession{}},
        SessionCase{"TokenSealedByNobody", {{"AccessToken", BinaryValue{"junk"}}}, AuthSession{}},
        SessionCase{"UserNotJson", {{"User", TextValue{"{not json"}}}, AuthSession{}},
        SessionCase{"UserWithoutId", {{"User", TextValue{R"({"username":"a"})"}}}, AuthSession{}},
        SessionCase{"UserBlank", {{"User", TextValue{"  "}}}, AuthSession{}}),
    [](const auto& info) { return info.param.name; });

// Values fail one by one: broken JSON in the user must not sign anyone out.
TEST_F(StoreTest, BadUserKeepsTheTokens) {
    put(platform::kSessionKey, {{"AccessToken", TextValue{"tok"}}, {"User", TextValue{"[1,"}}});
    const AuthSession session = load_session(store);
    EXPECT_EQ(session.access_token, "tok");
    EXPECT_EQ(session.user, std::nullopt);
}

// The stored number is unsigned, so -5 written as it is would become a huge id; 0 takes its place.
// The 32-bit 42 is widened simply by loading and saving it.
TEST_F(StoreTest, IdBelowOneIsSavedAsZeroAnd32BitIdBecomes64Bit) {
    put(platform::kSessionKey, {{"LastNotificationId", DwordValue{42}}});
    ASSERT_TRUE(test::save_session(store, load_session(store)));
    EXPECT_EQ(session_key().at("LastNotificationId"), RegValue(QwordValue{42}));
    ASSERT_TRUE(test::save_session(store, with_id(-5)));
    EXPECT_EQ(session_key().at("LastNotificationId"), RegValue(QwordValue{0}));
}

// Signing out keeps the key and fills it with empty values, where a reset removes it. The empty
// values read back as a default session.
TEST_F(StoreTest, ClearSessionWritesTheSignedOutValues) {
    AuthSession session = with_token("access");
    session.refresh_token = "refresh";
    session.user = user();
    session.last_notification_id = 3;
    ASSERT_TRUE(test::save_session(store, session));
    ASSERT_TRUE(store_signed_out_session(store));
    const KeyValues expected{{"AccessToken", TextValue{""}},
                             {"RefreshToken", TextValue{""}},
                             {"User", TextValue{""}},
                             {"LastNotificationId", QwordValue{0}}};
    EXPECT_EQ(session_key(), expected);
    EXPECT_EQ(load_session(store), AuthSession{});
}

TEST_F(StoreTest, ResetRemovesEverythingAndTheNextStartHasDefaults) {
    AppSettings settings;
    settings.base_url = "https://portal.example.ru";
    ASSERT_TRUE(test::save_settings(store, settings));
    ASSERT_TRUE(test::save_session(store, with_token("access")));
    ASSERT_TRUE(reset_settings(store));
    // Checked before load_settings below, which creates the store again when it writes the
    // defaults.
    EXPECT_FALSE(std::filesystem::exists(store.registry->root()));
    EXPECT_EQ(load_session(store), AuthSession{});
    EXPECT_EQ(load_settings(store), AppSettings{});
}

TEST_F(StoreTest, StoreThatCannotBeWrittenFailsQuietlyAndSaysSo) {
    // Tests run as root, whom permissions do not stop: a file where the folder should be.
    const auto blocked = home.root() / "blocked";
    std::ofstream(blocked) << "x";
    // A sealer that cannot renew its key: nothing else holds a sign-out either.
    SettingsStore broken{std::make_shared<platform::Registry>(blocked),
                         std::make_shared<NoKeyProtector>()};
    // A load still returns the defaults when it cannot write them back; only the saves, the
    // sign-out and the reset report the failure.
    EXPECT_EQ(load_settings(broken), AppSettings{});
    EXPECT_FALSE(test::save_settings(broken, AppSettings{}));
    EXPECT_EQ(load_session(broken), AuthSession{});
    EXPECT_FALSE(test::save_session(broken, with_token("access")));
    EXPECT_FALSE(store_signed_out_session(broken));
    EXPECT_FALSE(reset_settings(broken));
    // A reset that fails must not delete the file that stands in the place of the folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(blocked));
}

// A queued write stores what one change in memory changed, and nothing else: values another
// process stored meanwhile stay unless the change set them.
TEST_F(StoreTest, QueuedWritesStoreOnlyWhatChanged) {
    // The copies here are what this process believes to be stored. The test then changes the store
    // behind them, once for the settings and once for the session.
    AppSettings memory;
    memory.base_url = "https://portal.example";
    AuthSession session = with_token("access");
    session.refresh_token = "refresh";
    session.user = user();
    session.last_notification_id = 3;
    ASSERT_TRUE(test::save_settings(store, memory));
    ASSERT_TRUE(test::save_session(store, session));
    // A second start's switch, unknown to the memory of this one.
    put(platform::kRootKey, {{"UpdateBaseUrl", TextValue{"https://second.example"}}});

    AppSettings changed = memory;
    changed.hide_closed_tickets = false;
    // Only the fields that differ between the two arguments are written, here HideClosedTickets.
    // The changed copy still holds the default update address, and writing it whole would
    // overwrite the one from the second start.
    queue_settings_write(store, memory, changed);
    AuthSession polled = session;
    polled.last_notification_id = 9;
    // Put in place after the session was saved. Only the id differs between session and polled, so
    // the write must leave this text alone although polled carries a full user.
    put(platform::kSessionKey, {{"User", TextValue{"kept"}}});
    queue_session_write(store, polled, SessionFields::changed(session, polled));
    std::optional<bool> outcome;
    // Equal arguments leave nothing to write, but the callback still has to run. The optional
    // tells a callback that never ran from one that reported false.
    queue_settings_write(store, changed, changed, [&](bool written) { outcome = written; });
    // The checks below read the store directly, so the writes must be done by then, as must the
    // callback that sets outcome.
    ASSERT_TRUE(store.writer->flush(std::chrono::seconds(30)));

    EXPECT_EQ(root_key().at("UpdateBaseUrl"), RegValue(TextValue{"https://second.example"}));
    EXPECT_EQ(root_key().at("HideClosedTickets"), RegValue(DwordValue{0}));
    EXPECT_EQ(root_key().at("BaseUrl"), RegValue(TextValue{"https://portal.example"}));
    EXPECT_EQ(session_key().at("LastNotificationId"), RegValue(QwordValue{9}));
    EXPECT_EQ(session_key().at("User"), RegValue(TextValue{"kept"}));
    EXPECT_EQ(load_session(store).access_token, "access");
    EXPECT_EQ(outcome, true);  // nothing to write is no failure

    // A session that ends writes every signed-out value, whatever memory held.
    queue_signed_out_session(store);
    ASSERT_TRUE(store.writer->flush(std::chrono::seconds(30)));
    const KeyValues signed_out{{"AccessToken", TextValue{""}},
                               {"RefreshToken", TextValue{""}},
                               {"User", TextValue{""}},
                               {"LastNotificationId", QwordValue{0}}};
    EXPECT_EQ(session_key(), signed_out);
}

// The settings folder turned read-only (a home remounted after an error): every save says it
// failed for as long as the store holds the old values, the same save again included, and
// once the folder takes writes again the next save stores what the failed ones could not.
TEST_F(StoreTest, AFailedWriteIsNeverTakenForStoredAndGoesWithTheNext) {
    AppSettings old_settings;
    old_settings.base_url = "https://old.example";
    ASSERT_TRUE(test::save_settings(store, old_settings));
    AppSettings saved = old_settings;
    saved.base_url = "https://new.example";
    AppSettings toggled = saved;
    toggled.hide_closed_tickets = false;
    // Queues one save and returns what its callback reported. The flush comes before the return
    // because the callback writes to a local of this lambda. An empty result, for a callback that
    // did not run, equals neither true nor false. EXPECT is used since ASSERT does not compile in
    // a function that returns a value.
    auto outcome = [&](const AppSettings& before, const AppSettings& after) {
        std::optional<bool> written;
        queue_settings_write(store, before, after, [&](bool ok) { written = ok; });
        EXPECT_TRUE(store.writer->flush(std::chrono::seconds(30)));
        return written;
    };
    {
        // Lives in a block of its own, so the folder accepts writes again before the saves that
        // follow the block.
        test::FrozenFolder frozen(store.registry->root());
        if (!frozen.frozen()) {
            GTEST_SKIP() << "the file system cannot make the settings folder immutable";
        }
        EXPECT_EQ(outcome(old_settings, saved), false);
        // Memory holds the new address since the first save: nothing differs from it.
        EXPECT_EQ(outcome(saved, saved), false);
        // The store still gives the old address although memory has moved on to the new one, which
        // is why both saves above must report false.
        EXPECT_EQ(load_settings(store.files()), old_settings);
    }
    // The two arguments differ only in the closed-tickets flag. That the store then equals toggled
    // as a whole shows that the address refused earlier was written along with it.
    EXPECT_EQ(outcome(saved, toggled), true);
    EXPECT_EQ(load_settings(store.files()), toggled);
    // The same kind of save without changes that reported false above reports true now, as the
    // failure ends with the first write that succeeds.
    EXPECT_EQ(outcome(toggled, toggled), true);
}

// A sign-out that the read-only folder refuses still holds at the next start: the tokens are
// sealed under a key that is renewed, so they read as none. Only a sealer that cannot renew
// its key leaves the sign-out unstored, and says so.
TEST_F(StoreTest, ASignOutTheFolderRefusesStillHolds) {
    AuthSession session = with_token("access");
    session.refresh_token = "refresh";
    session.user = user();
    ASSERT_TRUE(test::save_session(store, session));
    // Shares the registry, so it tries to sign out the very session saved above.
    SettingsStore unrenewable{store.registry, std::make_shared<NoKeyProtector>()};
    test::FrozenFolder frozen(store.registry->root());
    if (!frozen.frozen()) {
        GTEST_SKIP() << "the file system cannot make the settings folder immutable";
    }
    // Comes before the sign-out that works: it must leave the tokens readable, which could not be
    // seen once the key has been renewed.
    EXPECT_FALSE(store_signed_out_session(unrenewable));
    EXPECT_EQ(load_session(store), session);

    std::optional<bool> stored;
    queue_signed_out_session(store, [&](bool ok) { stored = ok; });
    ASSERT_TRUE(store.writer->flush(std::chrono::seconds(30)));
    // Reported as stored although the folder refused the empty values, because renewing the key
    // already makes the old tokens unreadable.
    EXPECT_EQ(stored, true);
    // Only the tokens are compared. The user is stored unsealed, and the frozen folder still holds
    // it until a later write goes through.
    const AuthSession next_start = load_session(store);
    EXPECT_EQ(next_start.access_token, std::nullopt);
    EXPECT_EQ(next_start.refresh_token, std::nullopt);

    // The signed-out values go with the next write that the folder takes.
    frozen.thaw();
    AuthSession polled;
    polled.last_notification_id = 4;
    // Marks the id alone as changed, so the empty user found below can only come from the sign-out
    // that was refused before.
    queue_session_write(store, polled, SessionFields{.last_notification_id = true});
    ASSERT_TRUE(store.writer->flush(std::chrono::seconds(30)));
    EXPECT_EQ(session_key().at("User"), RegValue(TextValue{""}));
    // The refused sign-out wanted 0 here; the later change wins over it.
    EXPECT_EQ(session_key().at("LastNotificationId"), RegValue(QwordValue{4}));
}

// Writes reach the store in the order they were queued; a reset queued after a write in
// flight leaves nothing of it but the autostart choice.
TEST_F(StoreTest, QueuedWritesFollowTheOrderOfTheChanges) {
    // Each step starts from the settings of the one before, as changes in memory do. Run out of
    // order, the writes would leave "0" or "1" instead of "2".
    AppSettings settings;
    for (int i = 0; i < 3; ++i) {
        AppSettings next = settings;
        next.update_base_url = std::to_string(i);
        queue_settings_write(store, settings, next);
        settings = next;
    }
    ASSERT_TRUE(store.writer->flush(std::chrono::seconds(30)));
    EXPECT_EQ(root_key().at("UpdateBaseUrl"), RegValue(TextValue{"2"}));

    AuthSession signed_in = with_token("access");
    queue_session_write(store, signed_in, SessionFields::all());
    std::optional<StoredReset> reset;
    // Queued without a flush after the session write, so the reset has to come after that write
    // and remove what it stored.
    queue_settings_reset(store, [&](const StoredReset& stored) { reset = stored; });
    ASSERT_TRUE(store.writer->flush(std::chrono::seconds(30)));
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->held());
    // The autostart choice must be written as 0 after the removal, because a missing value reads
    // as its default, which is on.
    EXPECT_EQ(root_key(), (KeyValues{{"AutoStartEnabled", DwordValue{0}}}));
    EXPECT_EQ(store.registry->open_key(platform::kSessionKey), std::nullopt);
}

// What a reset says the store holds is what the next start reads: the old settings and
// session when the key stays, the autostart choice as the store has it, and a session that
// opens only when the reset says it is not signed out. A failed write from before the reset
// does not come back with the next one.
TEST_F(StoreTest, AResetSaysWhatTheNextStartReads) {
    struct Case {
        const char* name;
        bool frozen_store;   // the settings folder refuses every change
        bool frozen_parent;  // no settings folder, and none can be made
        bool renewable_key;
        StoredReset expected;
    };
    // A read-only store keeps its values, so nothing is removed and autostart is not off, but a
    // renewed key still signs the user out. With a key that stays, the session survives as well.
    // Where no folder can be made there is nothing to remove and no session, yet the autostart
    // choice has nowhere to go, so the next start gets the default.
    const Case cases[] = {
        {"writable store", false, false, true, {true, true, true}},
        {"read-only store", true, false, true, {false, false, true}},
        {"read-only store, key that stays", true, false, false, {false, false, false}},
        {"no folder can be made", false, true, true, {true, false, true}},
    };
    AppSettings old_settings;
    old_settings.base_url = "https://old.example";
    old_settings.hide_closed_tickets = false;
    AuthSession session = with_token("access");
    session.refresh_token = "refresh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parent = home.root() / c.name;
        std::filesystem::create_directories(parent);
        // Both protectors start from the same key and differ in whether it can be renewed. The
        // first branch names the base pointer type so that the two branches have a common type.
        std::shared_ptr<platform::DataProtector> protector =
            c.renewable_key ? std::shared_ptr<platform::DataProtector>(
                                  std::make_shared<platform::KeyProtector>(test_key(9)))
                            : std::make_shared<test::KeyThatStays>(test_key(9));
        // The store is a folder inside the parent of its case, so the parent can be frozen before
        // any store exists, and the cases share nothing.
        const SettingsStore at{std::make_shared<platform::Registry>(parent / "store"), protector};
        // Declared outside the blocks below so that the freeze lasts through the reset and the
        // next start, until it is lifted by hand.
        std::optional<test::FrozenFolder> frozen;
        if (!c.frozen_parent) {
            ASSERT_TRUE(test::save_settings(at, old_settings));
            ASSERT_TRUE(test::save_session(at, session));
            // Refused now, kept for the next write of the key.
            AppSettings unsaved = old_settings;
            unsaved.update_base_url = "https://unsaved.example";
            // Ends with this block, before the case applies its own freeze.
            test::FrozenFolder refusing(at.registry->root());
            if (!refusing.frozen()) {
                GTEST_SKIP() << "the file system cannot make the settings folder immutable";
            }
            queue_settings_write(at, old_settings, unsaved);
            // Has to finish while the folder is still frozen; otherwise the write could succeed
            // and no refused change would be left for the reset to drop.
            ASSERT_TRUE(at.writer->flush(std::chrono::seconds(30)));
        }
        if (c.frozen_store || c.frozen_parent) {
            frozen.emplace(c.frozen_store ? at.registry->root() : parent);
            if (!frozen->frozen()) {
                GTEST_SKIP() << "the file system cannot make the settings folder immutable";
            }
        }
        std::optional<StoredReset> reset;
        queue_settings_reset(at, [&](const StoredReset& stored) { reset = stored; });
        ASSERT_TRUE(at.writer->flush(std::chrono::seconds(30)));
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->removed, c.expected.removed);
        EXPECT_EQ(reset->autostart_off, c.expected.autostart_off);
        EXPECT_EQ(reset->signed_out, c.expected.signed_out);

        // Uses the same registry and the same protector, so a renewed key carries over as it would
        // to a new start. Otherwise a session that does not open could be due to a different key.
        const SettingsStore next_start{at.registry, protector};
        const AppSettings next = load_settings(next_start);
        // Compared with what the reset reported, not with the table, so the report and the store
        // cannot drift apart unnoticed.
        EXPECT_EQ(next.autostart_enabled, !reset->autostart_off);
        EXPECT_EQ(next.base_url, reset->removed ? "" : old_settings.base_url);
        EXPECT_EQ(load_session(next_start).refresh_token.has_value(), !reset->signed_out);

        frozen.reset();
        // With the folder writable again, an empty change gives the writer a chance to send
        // anything it still holds. The address refused before the reset must not turn up.
        queue_settings_write(at, AppSettings{}, AppSettings{}, [](bool) {});
        ASSERT_TRUE(at.writer->flush(std::chrono::seconds(30)));
        EXPECT_EQ(load_settings(next_start).update_base_url, std::string(kDefaultUpdateBaseUrl));
    }
}

// Any token that is not empty makes a session, even a single space. The name does not depend on
// the token: the second case has no session but still a name. A blank display name gives way to
// the username, and a name that is used keeps its spaces.
TEST(SessionQueries, TokenPresenceAndUserName) {
    struct Case {
        std::optional<std::string> token;
        std::optional<std::string> display_name;
        std::string username;
        bool has_user;
        bool expected_session;
        std::string expected_name;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "", false, false, ""},
        {"", "Иван", "ivanov", true, false, "Иван"},
        {" ", std::nullopt, "ivanov", true, true, "ivanov"},
        {"t", " \t", "ivanov", true, true, "ivanov"},
        {"t", " Иван ", "ivanov", true, true, " Иван "},
        {"t", std::nullopt, "", false, true, ""},
    };
    for (const auto& c : cases) {
        Locked<AuthSession> session;
        session.value.access_token = c.token;
        // Otherwise the session has no user at all, which must give an empty name just as a
        // missing name would.
        if (c.has_user) {
            UserDto u;
            u.username = c.username;
            u.display_name = c.display_name;
            session.value.user = u;
        }
        EXPECT_EQ(has_session(session), c.expected_session) << c.token.value_or("<none>");
        EXPECT_EQ(session_user_name(session), c.expected_name);
    }
}

}  // namespace
}  // namespace vozor
