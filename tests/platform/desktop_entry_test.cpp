/*
 * Checks how autostart entries and desktop launchers are written, above all how the executable's
 * path is quoted in Exec. A table of awkward paths runs through both writers, and GLib parses the
 * files they leave, so a quoting mistake shared by the module's own writer and reader would still
 * show. The other tests follow a file through its life: replaced, removed, left alone or
 * impossible to write. A TempHome comes first in each of them, because the autostart path lies
 * under its config folder.
 */
#include "platform/desktop_entry.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/temp_home.h"

namespace vozor::platform {
namespace {

using vozor::test::TempHome;

// When stat fails the zeroed struct comes back, so a comparison with mode 0755 fails instead of
// passing by chance.
struct stat stat_of(const std::filesystem::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

// An independent reader: GLib's key-file unescaping and shell-style argument splitting,
// then the Exec rule that "%%" is a literal "%".
std::optional<std::vector<std::string>> glib_argv(const std::filesystem::path& file,
                                                  const char* key) {
    GKeyFile* kf = g_key_file_new();
    std::optional<std::vector<std::string>> result;
    if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        // The first of two layers of quoting comes off here: "\\$" in the file becomes "\$", which
        // the shell-style split below turns into "$".
        gchar* value = g_key_file_get_string(kf, "Desktop Entry", key, nullptr);
        gchar** argv = nullptr;
        // An unclosed quote or a missing key leaves the result empty, which compares unequal to
        // any expected argument list.
        if (value != nullptr && g_shell_parse_argv(value, nullptr, &argv, nullptr)) {
            result.emplace();
            for (gchar** a = argv; *a != nullptr; ++a) {
                std::string arg(*a);
                // Each pair loses one sign and the search moves past the one that stays, so "100%%
                // %%f" becomes "100% %f" and "%%%%" becomes "%%" rather than "%".
                for (std::size_t p = 0; (p = arg.find("%%", p)) != std::string::npos; ++p) {
                    arg.erase(p, 1);
                }
                result->push_back(arg);
            }
            g_strfreev(argv);
        }
        g_free(value);
    }
    g_key_file_free(kf);
    return result;
}

// Undoes only the key-file escaping, for values that are not command lines. A missing file, group
// or key all give nullopt.
std::optional<std::string> glib_string(const std::filesystem::path& file, const char* key) {
    GKeyFile* kf = g_key_file_new();
    std::optional<std::string> result;
    if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* value = g_key_file_get_string(kf, "Desktop Entry", key, nullptr)) {
            result = value;
            g_free(value);
        }
    }
    g_key_file_free(kf);
    return result;
}

struct PathCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    std::string path;
    std::string raw_exec;  // the Exec value as it must appear in the file; empty: not checked
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

// Special characters are escaped for the quoted argument first and for the key file second. One
// backslash in a path thus becomes two and then four, and a double quote becomes \" and then \\".
// A newline needs only the key-file step and shows as \n, while a percent sign is doubled.
const std::vector<PathCase> kPaths = {
    {"Spaces", "/opt/My Apps/Vozor Help Desk/vozor-helpdesk",
     R"("/opt/My Apps/Vozor Help Desk/vozor-helpdesk")"},
    {"DoubleQuote", "/opt/a\"b/vozor", R"("/opt/a\\"b/vozor")"},
    {"SingleQuote", "/home/o'brien/vozor", R"("/home/o'brien/vozor")"},
    {"Dollar", "/opt/$HOME/$(id)/vozor", R"("/opt/\\$HOME/\\$(id)/vozor")"},
    {"Percent", "/opt/100% %f %u/vozor", R"("/opt/100%% %%f %%u/vozor")"},
    {"Backslash", "/opt/back\\slash\\/vozor", R"("/opt/back\\\\slash\\\\/vozor")"},
    {"Backtick", "/opt/`id`/vozor", R"("/opt/\\`id\\`/vozor")"},
    {"ShellWords", "/opt/a;b&c|d>e<f*?#~/vozor", R"("/opt/a;b&c|d>e<f*?#~/vozor")"},
    {"Cyrillic", "/home/пользователь/Программы/vozor", ""},
    {"NewlineAndTab", "/opt/a\nb\tc/vozor", R"("/opt/a\nb\tc/vozor")"},
};

class ExecPaths : public ::testing::TestWithParam<PathCase> {
protected:
    TempHome home;
};

// The entry is checked at three levels: the raw text, the module's own reader and GLib.
TEST_P(ExecPaths, AutostartEntryRunsExactlyThePath) {
    const auto& c = GetParam();
    ASSERT_TRUE(set_autostart_entry(true, c.path));
    const auto file = autostart_entry_path();
    EXPECT_EQ(file, home.config() / "autostart" / "helpdesk-vozor-client.desktop");

    const auto raw = read_entry_value(file, "Exec");
    ASSERT_TRUE(raw);
    if (!c.raw_exec.empty()) {
        EXPECT_EQ(*raw, c.raw_exec);
    }
    EXPECT_EQ(exec_program(*raw), c.path);
    // Comparing with a list of one also proves that spaces did not split the path and that no
    // further argument follows it.
    EXPECT_EQ(glib_argv(file, "Exec"), std::vector<std::string>{c.path});
    EXPECT_EQ(glib_string(file, "Name"), "HelpDesk Vozor Client");
}

TEST_P(ExecPaths, LauncherRunsThePathFromItsFolder) {
    const auto& c = GetParam();
    const auto desktop = home.root() / "Рабочий стол";
    // The launcher is not written into a folder that does not exist, so the test makes it first;
    // its name has a space and Cyrillic letters.
    std::filesystem::create_directories(desktop);
    ASSERT_TRUE(ensure_desktop_launcher(desktop, c.path));
    const auto file = desktop / "Vozor Help Desk.desktop";
    EXPECT_EQ(glib_argv(file, "Exec"), std::vector<std::string>{c.path});
    // Path is not a command line: for the Percent case it must read back as "/opt/100% %f %u",
    // with no doubled signs.
    EXPECT_EQ(glib_string(file, "Path"), std::filesystem::path(c.path).parent_path().string());
    EXPECT_EQ(glib_string(file, "Type"), "Application");
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(stat_of(file).st_mode & 0777, 0755u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExecPaths, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return info.param.name; });

TEST(Autostart, OffRemovesTheEntryAndAMissingEntryIsFine) {
    TempHome home;
    EXPECT_TRUE(set_autostart_entry(false, "/opt/vozor"));
    // Switching off what was never on must not create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(home.config() / "autostart"));

    ASSERT_TRUE(set_autostart_entry(true, "/opt/vozor"));
    // A second switch-on replaces the program in the entry, as the next check shows.
    ASSERT_TRUE(set_autostart_entry(true, "/opt/other/vozor"));
    EXPECT_EQ(exec_program(read_entry_value(autostart_entry_path(), "Exec").value()),
              "/opt/other/vozor");
    EXPECT_TRUE(set_autostart_entry(false, "/opt/other/vozor"));
    EXPECT_FALSE(std::filesystem::exists(autostart_entry_path()));
}

TEST(Autostart, UnwritableFolderFails) {
    TempHome home;
    std::filesystem::create_directories(home.config());
    // A regular file in the folder's place stops root too, which missing write permission would
    // not.
    std::ofstream(home.config() / "autostart") << "a file, not a folder";
    EXPECT_FALSE(set_autostart_entry(true, "/opt/vozor"));
}

// The members are initialised in this order, each path built from the one before. The desktop
// folder itself is not created, so each test decides whether it exists.
class Launcher : public ::testing::Test {
protected:
    TempHome home;
    std::filesystem::path desktop = home.root() / "Desktop";
    std::filesystem::path file = desktop / "Vozor Help Desk.desktop";
};

TEST_F(Launcher, NothingIsMadeWithoutADesktopFolder) {
    EXPECT_FALSE(ensure_desktop_launcher(desktop, "/opt/vozor/vozor-helpdesk"));
    EXPECT_FALSE(std::filesystem::exists(desktop));
}

TEST_F(Launcher, ALauncherForThisExecutableIsLeftAlone) {
    std::filesystem::create_directories(desktop);
    ASSERT_TRUE(ensure_desktop_launcher(desktop, "/opt/vozor/vozor-helpdesk"));
    const auto before = stat_of(file);
    ASSERT_TRUE(ensure_desktop_launcher(desktop, "/opt/vozor/vozor-helpdesk"));
    // The same inode means that no new file was put in place of the old one.
    EXPECT_EQ(stat_of(file).st_ino, before.st_ino);
}

TEST_F(Launcher, ALauncherPointingElsewhereIsRepointed) {
    std::filesystem::create_directories(desktop);
    ASSERT_TRUE(ensure_desktop_launcher(desktop, "/old place/vozor-helpdesk"));
    ASSERT_TRUE(ensure_desktop_launcher(desktop, "/new place/vozor-helpdesk"));
    EXPECT_EQ(glib_argv(file, "Exec"), std::vector<std::string>{"/new place/vozor-helpdesk"});
    // The working folder has to follow the program, or the launcher would start the new one from
    // the old place.
    EXPECT_EQ(glib_string(file, "Path"), "/new place");
}

TEST_F(Launcher, AForeignOrBrokenFileIsReplaced) {
    std::filesystem::create_directories(desktop);
    // The three texts are no key file at all, an Exec with an unclosed quote, and the right Exec
    // under the wrong group.
    for (const char* text : {"garbage", "[Desktop Entry]\nExec=\"/opt/vozor/vozor-helpdesk\n",
                             "[Other]\nExec=/opt/vozor/vozor-helpdesk\n"}) {
        std::ofstream(file, std::ios::trunc) << text;
        // With the execute bit set, the content is the one reason left for replacing the file.
        chmod(file.c_str(), 0755);
        ASSERT_TRUE(ensure_desktop_launcher(desktop, "/opt/vozor/vozor-helpdesk"));
        EXPECT_EQ(glib_argv(file, "Exec"), std::vector<std::string>{"/opt/vozor/vozor-helpdesk"})
            << text;
    }
}

TEST_F(Launcher, ARightLauncherThatLostItsExecuteBitIsRewritten) {
    std::filesystem::create_directories(desktop);
    ASSERT_TRUE(ensure_desktop_launcher(desktop, "/opt/vozor/vozor-helpdesk"));
    // Here the content is right and the mode alone is wrong, so comparing Exec would not be enough
    // to notice.
    chmod(file.c_str(), 0644);
    ASSERT_TRUE(ensure_desktop_launcher(desktop, "/opt/vozor/vozor-helpdesk"));
    EXPECT_EQ(stat_of(file).st_mode & 0777, 0755u);
}

}  // namespace
}  // namespace vozor::platform
