// The feed address, the version comparison, the notes text and the names an install
// derives from the offer: pure functions as tables.

#include <gtest/gtest.h>

#include "update/feed.h"
#include "update/folders.h"
#include "update/updater.h"

namespace vozor::update {
namespace {

TEST(FeedAddress, TrailingSlashesJsonFilesAndScheme) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"https://upd.test///", "https://upd.test/updates/client/latest.json"},
        {"  https://upd.test/x/feed.json//  ", "https://upd.test/x/feed.json"},
        {"https://upd.test/FEED.JSON", "https://upd.test/FEED.JSON/updates/client/latest.json"},
        {"upd.test/base", "https://upd.test/base/updates/client/latest.json"},
        {"///", "/updates/client/latest.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(feed_address(c.in), c.out) << c.in;
    }
}

// A part that is not a plain number, or is too large, does not make a version newer:
// 1.1.99999999999 loses to 1.1.185. One plus sign is accepted, two are not. The order of the
// leading letters matters: "vvV2" is read as 2, while "Vv1.2" is not read as 1.2.
TEST(CompareVersions, AgainstTheProgramsVersion) {
    const struct {
        std::string_view feed;
        bool newer;
    } cases[] = {
        {" v1.1.186 ", true}, {"1.2", true},
        {"1.1.+186", true},   {"Vv1.2", false},
        {"1.1.18a", false},   {"1.1.185.0", false},
        {"1.1.185", false},   {"1.1.99999999999", false},
        {"vvV2", true},       {"", false},
        {"1.1.++186", false}, {"2.0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_versions(c.feed, "1.1.185") > 0, c.newer) << c.feed;
    }
    EXPECT_EQ(compare_versions("1.1.185", "1.1.185.0"), std::strong_ordering::equal);
    EXPECT_EQ(compare_versions("1.1", "1.1.185"), std::strong_ordering::less);
}

TEST(BuildUpdateNotes, HistoryNewerThanCurrentThenTrimmedNotes) {
    UpdateFeed feed;
    feed.version = "1.2.0";
    // The entry for 1.1.185 equals the current version and is left out; only 1.1.186 is newer.
    feed.history = std::vector<UpdateHistoryEntry>{{"1.1.186", "A"}, {"1.1.185", "B"}};
    feed.notes = "  C  ";
    EXPECT_EQ(build_update_notes(feed, "1.1.185"), "1.1.186: A\n\nC");
    // Without a history the notes are headed by the feed's own version, and blank notes leave that
    // version alone.
    feed.history.reset();
    EXPECT_EQ(build_update_notes(feed, "1.1.185"), "1.2.0: C");
    feed.notes = "   ";
    EXPECT_EQ(build_update_notes(feed, "1.1.185"), "1.2.0");
}

TEST(OfferMessage, VersionsNotesAndClosingLines) {
    UpdateOffer offer;
    offer.version = "1.2.0";
    offer.notes = "1.1.186: A\n\nC";
    EXPECT_EQ(offer_message(offer, "1.1.185").toStdString(),
              "Доступна версия 1.2.0. Текущая версия 1.1.185.\n\nЧто нового:\n1.1.186: A\n\nC\n\n"
              "Во время обновления приложение будет перезапущено автоматически.\nОбновить "
              "сейчас?");
}

// Repeated marks at the start all go, but a mark after a space stays.
TEST(ByteOrderMarks, OnlyAtTheVeryStart) {
    EXPECT_EQ(strip_byte_order_marks("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "{}");
    EXPECT_EQ(strip_byte_order_marks(" \xEF\xBB\xBF{}"), " \xEF\xBB\xBF{}");
    EXPECT_EQ(strip_byte_order_marks("{}"), "{}");
}

TEST(StatusWithReason, KnownAndUnknown) {
    EXPECT_EQ(status_with_reason(404), "404 Not Found");
    EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
}

// The query and fragment are cut before the last slash is sought; otherwise "token=a/b" would give
// "b". Backslash and colon each become an underscore, and ".." gives no name.
TEST(InstallNames, DownloadNameFromThePathAndOneComponentPayload) {
    const struct {
        std::string_view url, name;
    } cases[] = {
        {"https://h/dl/client.zip?token=a/b", "client.zip"},
        {"https://h/dl/C:\\x.exe#frag", "C__x.exe"},
        {"https://h/dl/", ""},
        {"https://h/dl/..", ""},
        {"https://h", ""},
        {"client.zip", "client.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(download_name(c.url), c.name) << c.url;
    }
    // Each separator is replaced, so the payload stays a single folder name whatever the version
    // holds.
    EXPECT_EQ(payload_folder_name("2/0\\1:5"), "payload-2_0_1_5");
}

}  // namespace
}  // namespace vozor::update
