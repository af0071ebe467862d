/*
 * Checks where the computer name, the user name and the downloads folder come from. A TempHome
 * supplies the variables and the home folder, so it has to exist before the function under test is
 * called. The name test compares the fallback with direct system calls, while the folder test
 * writes a user-dirs.dirs for each UserDirCase and compares the path that downloads_dir() returns.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_home.h"

namespace vozor::platform {
namespace {

using vozor::test::TempHome;

std::string account_name() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

std::string host_name() {
    char host[256] = {};
    // The size passed leaves out the last byte, which stays zero, so the name is terminated even
    // when the system cuts it short.
    gethostname(host, sizeof host - 1);
    return host;
}

TEST(SystemInfo, NamesPreferTheVariablesAndFallBackToTheSystem) {
    TempHome home;
    home.set("COMPUTERNAME", "WS-042");
    home.set("USERNAME", "ivanov");
    EXPECT_EQ(computer_name(), "WS-042");
    EXPECT_EQ(user_name(), "ivanov");

    // Both ways of having no usable value are covered: an empty string for the computer name and
    // no value at all for the user name.
    home.set("COMPUTERNAME", "");
    home.set("USERNAME", std::nullopt);
    EXPECT_EQ(computer_name(), host_name());
    EXPECT_EQ(user_name(), account_name());
}

struct UserDirCase {
    const char* name;
    std::optional<std::string> file;  // user-dirs.dirs contents; nullopt: no file
    std::string expected_downloads;   // relative to the home folder when not absolute
    friend void PrintTo(const UserDirCase& c, std::ostream* os) { *os << c.name; }
};

class UserDirs : public ::testing::TestWithParam<UserDirCase> {};

TEST_P(UserDirs, DownloadsFolderComesFromTheFileOrTheDefault) {
    TempHome home;
    const auto& c = GetParam();
    if (c.file) {
        // The folder has to be there first, since an ofstream does not create directories. The
        // stream is a temporary and closes at the end of its statement, so the contents are on
        // file before downloads_dir() reads them.
        std::filesystem::create_directories(home.config());
        std::ofstream(home.config() / "user-dirs.dirs") << *c.file;
    }
    const std::filesystem::path expected(c.expected_downloads);
    EXPECT_EQ(downloads_dir(), expected.is_absolute() ? expected : home.root() / expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserDirs,
    ::testing::Values(
        UserDirCase{"NoFile", std::nullopt, "Downloads"},
        UserDirCase{"HomeRelative",
                    "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                    "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n",
                    "Загрузки"},
        UserDirCase{"Absolute", "XDG_DOWNLOAD_DIR=\"/srv/dl files\"\n", "/srv/dl files"},
        UserDirCase{"EscapedQuote", "XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"\n", "a\"b"},
        // Never run through a shell: a command substitution is not a usable path.
        UserDirCase{"CommandIsNotRun", "XDG_DOWNLOAD_DIR=\"$(touch pwned)/x\"\n", "Downloads"},
        UserDirCase{"Unquoted", "XDG_DOWNLOAD_DIR=/tmp/x\n", "Downloads"},
        UserDirCase{"OtherEntryOnly", "XDG_DOWNLOAD_DIR_OLD=\"/tmp/x\"\n", "Downloads"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vozor::platform
