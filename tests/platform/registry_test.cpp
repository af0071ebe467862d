/*
 * Checks a store of typed values that keeps each key as a text file in a private folder. The tests
 * write through set_values or update_values and read back with open_key, which gives nullopt for a
 * missing key as well as for a damaged one. They cover round trips, merging, permissions, refused
 * names, damage and deletion. The last two add concurrency: a forked reader checks that a key is
 * replaced as a whole, and a second instance checks that a read and the write based on it are not
 * interrupted.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/read_file.h"
#include "support/temp_home.h"

namespace vozor::platform {
namespace {

using vozor::test::TempHome;

std::string all_bytes() {
    std::string s;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i) {
        s += static_cast<char>(i);
    }
    return s;
}

using test::read_file;

mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    // The mask keeps the set-id and sticky bits, so a match with 0700 or 0600 rules those out too.
    return st.st_mode & 07777;
}

class RegistryTest : public ::testing::Test {
protected:
    TempHome home;
    // Declared after home, whose folder its path is built from, and so also destroyed before it.
    Registry registry{home.root() / "store"};
};

TEST_F(RegistryTest, EveryTypeAndAwkwardBytesSurviveARoundTrip) {
    // The numbers are the largest of 32 and 64 bits. The text with NUL bytes passes its length, as
    // it would otherwise end after "a". An empty item in a list must stay apart from a list with
    // no items, and the last name holds the space, "=" and "%" that have a meaning in the file's
    // own syntax.
    const KeyValues values{
        {"Empty", TextValue{}},
        {"Text", TextValue{"  https://portal.example/ 100% \"q\" \\ Привет 😀\n\tend  "}},
        {"Nul", TextValue{std::string("a\0b\0", 4)}},
        {"NotUtf8", TextValue{"\xff\xfe ok"}},
        {"Multi", MultiTextValue{{"one", "", "two words", "%="}}},
        {"NoItems", MultiTextValue{}},
        {"Dword", DwordValue{4294967295u}},
        {"Qword", QwordValue{18446744073709551615ull}},
        {"Binary", BinaryValue{all_bytes()}},
        {"name with space=and%", DwordValue{7}},
    };
    ASSERT_TRUE(registry.set_values(kRootKey, values));
    EXPECT_EQ(registry.open_key(kRootKey), values);
    // The same trip without a file, so a failure here points to the encoding rather than to
    // storage.
    EXPECT_EQ(decode_key(encode_key(values)), values);
}

TEST_F(RegistryTest, SetValuesKeepsOtherValuesAndKeysApart) {
    ASSERT_TRUE(registry.set_values(kRootKey, {{"A", DwordValue{1}}, {"B", TextValue{"b"}}}));
    // B changes its type as well as its value, while A, not named in this call, has to survive.
    ASSERT_TRUE(registry.set_values(kRootKey, {{"B", QwordValue{2}}}));
    ASSERT_TRUE(registry.set_values(kSessionKey, {{"A", TextValue{"session"}}}));

    const KeyValues root{{"A", DwordValue{1}}, {"B", QwordValue{2}}};
    EXPECT_EQ(registry.open_key(kRootKey), root);
    EXPECT_EQ(registry.open_key(kSessionKey), (KeyValues{{"A", TextValue{"session"}}}));
    // A key that was never written is nullopt, not an empty set of values.
    EXPECT_EQ(registry.open_key("Other"), std::nullopt);
}

TEST_F(RegistryTest, FolderAndFilesArePrivateAndNoTemporaryFileStays) {
    ASSERT_TRUE(registry.set_values(kRootKey, {{"A", DwordValue{1}}}));
    ASSERT_TRUE(registry.set_values(kSessionKey, {{"A", DwordValue{1}}}));
    // The second write to this key replaces an existing file, the case where a leftover temporary
    // file would show up in the listing below.
    ASSERT_TRUE(registry.set_values(kSessionKey, {{"A", DwordValue{2}}}));

    EXPECT_EQ(mode_of(registry.root()), 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(registry.root())) {
        EXPECT_EQ(entry.path().extension(), ".key") << entry.path();
        EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 2);
}

TEST_F(RegistryTest, DefaultRootFollowsXdgConfigHome) {
    home.set("XDG_CONFIG_HOME", (home.root() / "cfg").string());
    EXPECT_EQ(Registry::default_root(), home.root() / "cfg" / "HelpDeskVozorClient");
    home.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(Registry::default_root(), home.root() / ".config" / "HelpDeskVozorClient");
}

// Names with a dot are refused even when they hold no slash, such as "Session.key".
TEST_F(RegistryTest, KeyNamesCannotLeaveTheFolder) {
    for (const char* name : {"../x", "a/b", ".", "Session.key"}) {
        EXPECT_FALSE(registry.set_values(name, {{"A", DwordValue{1}}})) << name;
        EXPECT_EQ(registry.open_key(name), std::nullopt) << name;
    }
    // This is where "../x" would have landed: one level above the store folder.
    EXPECT_FALSE(std::filesystem::exists(home.root() / "x.key"));
}

TEST_F(RegistryTest, DamagedFilesReadAsUnreadable) {
    ASSERT_TRUE(registry.set_values(kRootKey, {{"A", DwordValue{1}}, {"B", TextValue{"x"}}}));
    const auto file = registry.key_file(kRootKey);
    const std::string good = read_file(file);
    // The first three cuts are made from a file the store wrote itself, which ends in "end" and a
    // line feed: minus 1 byte drops the line feed, minus 4 the whole trailer. Among the
    // handwritten ones, 4294967296 is one more than a 32-bit value can hold, "%4" is an escape cut
    // short, and "key 2" is a header with another number.
    const std::vector<std::string> damaged = {
        "",
        good.substr(0, good.size() - 1),   // no final line feed
        good.substr(0, good.size() - 4),   // trailer cut off
        good.substr(good.find('\n') + 1),  // header missing
        "HelpDeskVozorClient key 1\ndword A =x\nend\n",
        "HelpDeskVozorClient key 1\ndword A =4294967296\nend\n",
        "HelpDeskVozorClient key 1\nbinary A =abc\nend\n",
        "HelpDeskVozorClient key 1\nsz A =%4\nend\n",
        "HelpDeskVozorClient key 1\nsz A x\nend\n",
        "HelpDeskVozorClient key 1\nfloat A =1\nend\n",
        "HelpDeskVozorClient key 2\nend\n",
    };
    for (const auto& bytes : damaged) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        // One bad line makes the whole key unreadable; the values that are still intact are not
        // returned.
        EXPECT_EQ(registry.open_key(kRootKey), std::nullopt) << bytes;
    }
}

TEST_F(RegistryTest, UnwritableFolderFailsQuietlyAndLeavesThingsAsTheyWere) {
    // Root is not stopped by permissions: a regular file where the folder should be.
    const auto blocked = home.root() / "blocked";
    std::ofstream(blocked) << "not a folder";
    Registry store(blocked);
    EXPECT_FALSE(store.set_values(kRootKey, {{"A", DwordValue{1}}}));
    EXPECT_EQ(store.open_key(kRootKey), std::nullopt);
    // A root that is a file is reported as a failure and kept, whereas a root that is already gone
    // counts as deleted.
    EXPECT_FALSE(store.delete_tree());
    EXPECT_EQ(read_file(blocked), "not a folder");
}

TEST_F(RegistryTest, DeleteTreeRemovesTheFolder) {
    ASSERT_TRUE(registry.set_values(kRootKey, {{"A", DwordValue{1}}}));
    ASSERT_TRUE(registry.set_values(kSessionKey, {{"A", DwordValue{1}}}));
    EXPECT_TRUE(registry.delete_tree());
    EXPECT_FALSE(std::filesystem::exists(registry.root()));
    EXPECT_EQ(registry.open_key(kRootKey), std::nullopt);
    EXPECT_TRUE(registry.delete_tree());  // already gone
}

TEST_F(RegistryTest, DeleteTreeThroughALinkedRootEmptiesItsTarget) {
    const auto target = home.root() / "elsewhere";
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(target, home.root() / "linked");
    Registry linked(home.root() / "linked");
    ASSERT_TRUE(linked.set_values(kSessionKey, {{"A", DwordValue{1}}}));
    EXPECT_TRUE(linked.delete_tree());
    // Removing just the link would leave the session values behind in its target. The target
    // folder itself stays, and is_empty would throw if it did not.
    EXPECT_TRUE(std::filesystem::is_empty(target));
    EXPECT_EQ(linked.open_key(kSessionKey), std::nullopt);
}

TEST_F(RegistryTest, ReaderInAnotherProcessNeverSeesATornKey) {
    // Two versions of one key, large enough that a torn write would be caught mid-file.
    const KeyValues small{{"Data", BinaryValue{std::string(10, 'a')}}, {"Tag", DwordValue{1}}};
    // Tag differs along with Data, so a mix of the two versions equals neither of them.
    const KeyValues large{{"Data", BinaryValue{std::string(300000, 'b')}}, {"Tag", DwordValue{2}}};
    // The key exists before the fork, so the reader may count a missing key as an error at any
    // time.
    ASSERT_TRUE(registry.set_values(kRootKey, small));

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        int bad = 0;
        for (int i = 0; i < 3000; ++i) {
            const auto key = registry.open_key(kRootKey);
            // A gap in which the file is absent counts as bad too, so deleting the old file before
            // placing the new one would fail the test.
            if (!key || (*key != small && *key != large)) {
                ++bad;
            }
            // Signals after the first read, so the parent starts writing while the reader is
            // already at work.
            if (i == 0) {
                (void)!write(ready[1], "r", 1);
            }
        }
        // Ends the child without running destructors; the copy of the fixture would otherwise
        // remove the folder the parent is still using.
        _exit(bad == 0 ? 0 : 1);
    }
    // With the parent's write end closed, the read below sees end of file if the child dies early,
    // instead of waiting forever.
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    int status = 0;
    // waitpid gives 0 while the child runs, so writing goes on for as long as the reading does.
    // The call that ends the loop also collects the exit status.
    for (int i = 0; waitpid(child, &status, WNOHANG) == 0; ++i) {
        ASSERT_TRUE(registry.set_values(kRootKey, i % 2 == 0 ? large : small));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the reader saw a partial or mixed key";
}

// Two instances over one root stand for two processes of the user: a write of
// the one waits for the other's read and write to end, and is not undone.
TEST_F(RegistryTest, AWriteBetweenAnotherWritersReadAndWriteWaitsAndStays) {
    Registry other{home.root() / "store"};
    ASSERT_TRUE(registry.set_values(kRootKey, {{"Url", TextValue{"old"}}}));
    std::atomic<bool> read = false;
    std::atomic<bool> decided = false;  // set under the lock, before the write
    std::thread first([&] {
        registry.update_values(kRootKey, [&](const std::optional<KeyValues>& key) {
            read = true;
            read.notify_all();
            // Time for the other writer to reach the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            decided = true;
            // What it read is what it keeps: "Url" is written only when missing.
            return key && key->contains("Url") ? KeyValues{{"Flag", DwordValue{1}}}
                                               : KeyValues{{"Url", TextValue{"default"}}};
        });
    });
    // Returns once the first writer is inside its callback and so holds the lock, which forces the
    // write below to wait.
    read.wait(false);
    ASSERT_TRUE(other.set_values(kRootKey, {{"Url", TextValue{"second"}}}));
    // Were there no lock, the write would return during the 200 ms pause, while this was still
    // false.
    EXPECT_TRUE(decided);
    first.join();
    const auto key = registry.open_key(kRootKey);
    ASSERT_TRUE(key);
    // The first writer saw "old" and returned only Flag, then the second wrote "second". Had the
    // first put back all it had read after that, "old" would return; had the second not read
    // afresh, Flag would be lost.
    EXPECT_EQ(key->at("Url"), RegValue{TextValue{"second"}});
    EXPECT_EQ(key->at("Flag"), RegValue{DwordValue{1}});
    // The lock lives beside the folder, so a reset keeps it.
    EXPECT_TRUE(registry.delete_tree());
    EXPECT_TRUE(std::filesystem::exists(registry.lock_file()));
}

}  // namespace
}  // namespace vozor::platform
