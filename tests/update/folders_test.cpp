// The updates folder made along paths laid out as real machines have them, and along paths
// that another user could redirect. Runs as root: "the user" is another id, and each case makes
// the folder in a child process running as that user.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "update/folders.h"

namespace vozor::update {
namespace {

namespace fs = std::filesystem;

// Lays out a small tree as root, forks a child that drops to kUser, and has that child call
// ensure_private_folder on a path inside the tree. The error text comes back through a pipe and is
// matched against the refusal the table row expects. A row that expects success is then checked
// level by level for owner and mode, while a row that expects a refusal compares snapshots of the
// tree from before and after. Every row rebuilds the tree, so no row sees what another left.
constexpr uid_t kUser = 4242;
constexpr uid_t kOther = 4343;

// What ensure_private_folder gave when run as `uid`: "" for success, else its error.
std::string ensure_as(uid_t uid, const fs::path& folder) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    // The ids are dropped in a child because setuid from root cannot be undone, and the parent
    // must stay root to lay out the next case.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups or its group id.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            ::_exit(126);
        }
        const auto made = ensure_private_folder(folder);
        const std::string text = made ? std::string() : made.error();
        // On success the text is empty, so the write returns 0, equals the size and still counts
        // as sent.
        const bool sent =
            ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[512];
    // The read ends only when no write end is open, which is why the parent closes its own copy
    // first; otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An empty text alone would look like success, so a child that was killed or exited non-zero
    // gives a text of its own instead.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child failed";
}

// A folder, or a link when `target` is set, under the tree; a target that begins with "/"
// is read from the tree's top.
struct Item {
    fs::path path;
    uid_t owner;
    // Used for folders only; links leave it 0.
    mode_t mode = 0;
    fs::path target = {};
};

class UpdatesFolder : public ::testing::Test {
protected:
    test::TempFolder temp;
    fs::path tree = temp / "tree";

    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to act as two other users";
        }
        // Root's, as / and /home are; everyone may pass through.
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    }

    void lay_out(const std::vector<Item>& items) {
        fs::remove_all(tree);
        fs::create_directory(tree);
        ASSERT_EQ(::chmod(tree.c_str(), 0755), 0);
        for (const Item& item : items) {
            // Parents that no item lists are made here by root and stay root's: "home/u" alone
            // leaves "home" owned by root.
            const fs::path path = tree / item.path;
            fs::create_directories(path.parent_path());
            if (item.target.empty()) {
                fs::create_directories(path);
                // Set apart from the creation because the umask would strip bits from modes such
                // as 0777.
                ASSERT_EQ(::chmod(path.c_str(), item.mode), 0);
            } else {
                // A relative target is stored as written and resolves from the link's own folder:
                // "../data/u" in "home/u" leads to "data/u".
                const fs::path target =
                    item.target.is_absolute() ? tree / item.target.relative_path() : item.target;
                ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
            }
            // lchown changes the link itself; chown would follow it and hand over the target.
            ASSERT_EQ(::lchown(path.c_str(), item.owner, item.owner), 0);
        }
    }
};

TEST_F(UpdatesFolder, ALinkIsFollowedOnlyWhereOnlyTheUserOrRootCanChangeIt) {
    // The last row differs from the accepted cache link in where the link stands: it is the user's
    // own and leads to the user's own folder, yet is refused because it replaces a level that must
    // be a real folder.
    const struct {
        const char* what;
        std::vector<Item> items;
        fs::path cache;       // the cache folder as the user names it
        fs::path real;        // where it really is, when made
        std::string refusal;  // empty: made
    } cases[] = {
        {"/home as root's link in a root folder",
         {{"var/home/u", kUser, 0700}, {"home", 0, 0, "var/home"}},
         "home/u/.cache",
         "var/home/u/.cache",
         ""},
        {"a home that is root's link to a data disk",
         {{"home", 0, 0755}, {"data/u", kUser, 0700}, {"home/u", 0, 0, "../data/u"}},
         "home/u/.cache",
         "data/u/.cache",
         ""},
        {"a cache that is the user's link to a data disk",
         {{"home/u", kUser, 0700},
          {"data/cache", kUser, 0700},
          {"home/u/.cache", kUser, 0, "/data/cache"}},
         "home/u/.cache",
         "data/cache",
         ""},
        {"the user's link in a shared sticky folder",
         {{"shared", 0, 01777}, {"home/u", kUser, 0700}, {"shared/u", kUser, 0, "../home/u"}},
         "shared/u/.cache",
         "home/u/.cache",
         ""},
        {"another user's link in a shared sticky folder",
         {{"shared", 0, 01777}, {"home/u", kOther, 0777}, {"shared/u", kOther, 0, "../home/u"}},
         "shared/u/.cache",
         "",
         "ссылка принадлежит другому пользователю"},
        {"a link in a folder others may write",
         {{"open", 0, 0777}, {"home/u", kUser, 0700}, {"open/u", 0, 0, "../home/u"}},
         "open/u/.cache",
         "",
         "в каталог могут писать другие пользователи"},
        {"a link into another user's folder",
         {{"home/u", kUser, 0700},
          {"home/o/cache", kOther, 0777},
          {"home/u/.cache", kUser, 0, "/home/o/cache"}},
         "home/u/.cache",
         "",
         "каталог принадлежит другому пользователю"},
        {"links that lead to each other",
         {{"home/u", kUser, 0700}, {"home/u/a", kUser, 0, "b"}, {"home/u/b", kUser, 0, "a"}},
         "home/u/a",
         "",
         "слишком много ссылок"},
        {"the folder above the updates folder as a link",
         {{"home/u/.cache", kUser, 0700},
          {"home/u/elsewhere", kUser, 0700},
          {"home/u/.cache/DuduvOdavorarClient", kUser, 0, "/home/u/elsewhere"}},
         "home/u/.cache",
         "",
         "ссылка вместо каталога"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lay_out(c.items);
        const auto before = test::snapshot(tree);
        const std::string result =
            ensure_as(kUser, tree / c.cache / "DuduvOdavorarClient" / "updates");
        if (!c.refusal.empty()) {
            EXPECT_NE(result.find(c.refusal), std::string::npos) << result;
            // Nothing is made, nor changed, wherever the path leads.
            EXPECT_EQ(test::snapshot(tree), before);
            continue;
        }
        EXPECT_EQ(result, "");
        for (const fs::path& level :
             {fs::path("DuduvOdavorarClient"), fs::path("DuduvOdavorarClient/updates")}) {
            // lstat does not follow links, so a link left at either level fails the folder check.
            struct stat info {};
            ASSERT_EQ(::lstat((tree / c.real / level).c_str(), &info), 0) << level;
            EXPECT_TRUE(S_ISDIR(info.st_mode)) << level;
            EXPECT_EQ(info.st_uid, kUser) << level;
            EXPECT_EQ(info.st_mode & 07777, 0700u) << level;
        }
    }
}

}  // namespace
}  // namespace vozor::update
