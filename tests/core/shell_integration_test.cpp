/*
 * Runs the desktop integration calls against real files: the running program's path, the autostart
 * entry and the desktop shortcut. The two entry tests create a TempHome first, let the code write
 * its file below it, then parse the Exec value back and compare programs.
 */
#include "core/shell_integration.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/desktop_entry.h"
#include "support/temp_home.h"

namespace vozor {
namespace {

TEST(ShellIntegration, CurrentExecutableIsThisProgram) {
    const auto exe = current_executable();
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->is_absolute());
    // Ties the test to the binary's file name, so renaming the test target breaks it.
    EXPECT_EQ(exe->filename(), "core_test");
}

TEST(ShellIntegration, AutostartOnAndOff) {
    vozor::test::TempHome home;
    // Spaces, a percent sign, quotes and a dollar sign all need escaping in an Exec line, so this
    // path must survive the round trip unchanged.
    const std::filesystem::path exe = "/opt/Vozor Help Desk/100% \"$HOME\"/vozor-helpdesk";
    ASSERT_TRUE(set_autostart(true, exe));
    const auto file = home.config() / "autostart" / platform::kAutostartFileName;
    EXPECT_EQ(platform::exec_program(platform::read_entry_value(file, "Exec").value()), exe);
    ASSERT_TRUE(set_autostart(false, exe));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ShellIntegration, ShortcutGoesToTheUsersDesktopFolder) {
    vozor::test::TempHome home;
    const auto desktop = home.root() / "Рабочий стол";
    std::filesystem::create_directories(home.config());
    // $HOME is written literally here; the shortcut code has to expand it to reach the folder
    // under home.root().
    std::ofstream(home.config() / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n";

    EXPECT_FALSE(ensure_desktop_shortcut());  // the folder does not exist yet
    EXPECT_FALSE(std::filesystem::exists(desktop));

    std::filesystem::create_directories(desktop);
    ASSERT_TRUE(ensure_desktop_shortcut());
    const auto file = desktop / platform::kLauncherFileName;
    EXPECT_EQ(platform::exec_program(platform::read_entry_value(file, "Exec").value()),
              current_executable().value());
}

}  // namespace
}  // namespace vozor
