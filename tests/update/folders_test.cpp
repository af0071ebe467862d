// The updates folder made along paths laid out as real machines have them, and along paths
// that another user could redirect. Runs as root: "the user" is another id, and each case makes
// the folder in a child process running as that user.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "update/folders.h"

namespace vozor::update {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 4242;
constexpr uid_t kOther = 4343;

// What ensure_private_folder gave when run as `uid`: "" for success, else its error.
std::string ensure_as(uid_t uid, const fs::path& folder) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            ::_exit(126);
        }
        const auto made = ensure_private_folder(folder);
        const std::string text = made ? std::string() : made.error();
        const bool sent =
            ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child failed";
}

class UpdatesFolder : public ::testing::Test {
public:
    testing::TempFolder temp;
    fs::path tree;

    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to act as two other users";
        }
        tree = temp / "tree";
        // Root's, as / and /home are; everyone may pass through.
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
        folder("tree", 0755, 0);
    }

    // A folder under the temporary one with its owner and mode.
    void folder(const fs::path& relative, mode_t mode, uid_t owner) {
        const fs::path path = temp / relative;
        fs::create_directories(path);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    }
    void link(const fs::path& relative, const fs::path& target, uid_t owner) {
        const fs::path path = temp / relative;
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0);
    }
};

TEST_F(UpdatesFolder, ALinkIsFollowedOnlyWhereOnlyTheUserOrRootCanChangeIt) {
    struct Case {
        const char* what;
        std::function<void(UpdatesFolder&)> lay_out;
        fs::path cache;       // the cache folder as the user names it
        fs::path real;        // where it really is, when made
        std::string refusal;  // empty: made
    };
    const std::vector<Case> cases = {
        {"/home as root's link in a root folder",
         [](UpdatesFolder& t) {
             t.folder("tree/var/home/u/.cache", 0700, kUser);
             t.folder("tree/var/home/u", 0700, kUser);
             t.link("tree/home", "var/home", 0);
         },
         "home/u/.cache", "var/home/u/.cache", ""},
        {"a home that is root's link to a data disk",
         [](UpdatesFolder& t) {
             t.folder("tree/home", 0755, 0);
             t.folder("tree/data/u", 0700, kUser);
             t.link("tree/home/u", "../data/u", 0);
         },
         "home/u/.cache", "data/u/.cache", ""},
        {"a cache that is the user's link to a data disk",
         [&](UpdatesFolder& t) {
             t.folder("tree/home/u", 0700, kUser);
             t.folder("tree/data/u-cache", 0700, kUser);
             t.link("tree/home/u/.cache", t.tree / "data/u-cache", kUser);
         },
         "home/u/.cache", "data/u-cache", ""},
        {"the user's link in a shared sticky folder",
         [](UpdatesFolder& t) {
             t.folder("tree/shared", 01777, 0);
             t.folder("tree/home/u", 0700, kUser);
             t.link("tree/shared/u", "../home/u", kUser);
         },
         "shared/u/.cache", "home/u/.cache", ""},
        {"another user's link in a shared sticky folder",
         [](UpdatesFolder& t) {
             t.folder("tree/shared", 01777, 0);
             t.folder("tree/home/u", 0777, kOther);
             t.link("tree/shared/u", "../home/u", kOther);
         },
         "shared/u/.cache", "", "ссылка другого пользователя"},
        {"a link in a folder others may write",
         [](UpdatesFolder& t) {
             t.folder("tree/open", 0777, 0);
             t.folder("tree/home/u", 0700, kUser);
             t.link("tree/open/u", "../home/u", 0);
         },
         "open/u/.cache", "", "в каталог могут писать другие пользователи"},
        {"a link into another user's folder",
         [&](UpdatesFolder& t) {
             t.folder("tree/home/u", 0700, kUser);
             t.folder("tree/home/o/cache", 0777, kOther);
             t.link("tree/home/u/.cache", t.tree / "home/o/cache", kUser);
         },
         "home/u/.cache", "", "владелец каталога другой пользователь"},
        {"links that lead to each other",
         [](UpdatesFolder& t) {
             t.folder("tree/home/u", 0700, kUser);
             t.link("tree/home/u/a", "b", kUser);
             t.link("tree/home/u/b", "a", kUser);
         },
         "home/u/a", "", "слишком много ссылок"},
        {"the folder above the updates folder as a link",
         [&](UpdatesFolder& t) {
             t.folder("tree/home/u/.cache", 0700, kUser);
             t.folder("tree/home/u/elsewhere", 0700, kUser);
             t.link("tree/home/u/.cache/DuduvOdavorarClient", t.tree / "home/u/elsewhere", kUser);
         },
         "home/u/.cache", "", "ссылка вместо каталога"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tree);
        folder("tree", 0755, 0);
        c.lay_out(*this);
        const fs::path updates = tree / c.cache / "DuduvOdavorarClient" / "updates";
        const auto before = testing::snapshot(tree);
        const std::string result = ensure_as(kUser, updates);
        const fs::path real = tree / c.real;
        if (c.refusal.empty()) {
            EXPECT_EQ(result, "");
            struct stat info {};
            for (const fs::path& level :
                 {real / "DuduvOdavorarClient", real / "DuduvOdavorarClient" / "updates"}) {
                ASSERT_EQ(::lstat(level.c_str(), &info), 0) << level;
                EXPECT_TRUE(S_ISDIR(info.st_mode)) << level;
                EXPECT_EQ(info.st_uid, kUser) << level;
                EXPECT_EQ(info.st_mode & 07777, 0700u) << level;
            }
        } else {
            EXPECT_NE(result.find(c.refusal), std::string::npos) << result;
            // Nothing is made, nor changed, wherever the path leads.
            EXPECT_EQ(testing::snapshot(tree), before);
        }
    }
}

}  // namespace
}  // namespace vozor::update
