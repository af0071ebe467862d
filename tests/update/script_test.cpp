// The update script: the fixed shell body run for real on awkward paths, its rollback, the
// outcome it leaves for the next start, and the PowerShell text of the Windows build.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "temp_folder.h"
#include "update/script.h"

namespace vozor::update {
namespace {

using testing::read_file;
using testing::write_file;
using namespace std::chrono_literals;

bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class Script : public ::testing::Test {
protected:
    void SetUp() override {
        // An apostrophe, "$", a space and a byte that is not UTF-8.
        root = dir / "it's $HOME x\xff";
        app = root / "app dir";
        updates = root / "updates";
        write_file(app / "client", "#!/bin/sh\necho old >> \"${0%/*}/started\"\n");
        ::chmod((app / "client").c_str(), 0755);
        write_file(app / "keep.txt", "kept");
        write_file(app / "data.txt", "old data");
        write_file(updates / "payload" / "client", "#!/bin/sh\necho new >> \"${0%/*}/started\"\n");
        write_file(updates / "payload" / "data.txt", "new data");
        write_file(updates / "payload" / "sub dir" / "added.txt", "added");
        write_file(updates / "client.zip", "package");

        run.script = updates / kScript;
        run.program_pid = 999999;  // gone already
        run.payload = updates / "payload";
        run.app_folder = app;
        run.executable_name = "client";
        run.download = updates / "client.zip";
        run.outcome = updates / "outcome";
        run.backup = updates / "backup";
        run.wait_seconds = 5;
        run.files = {"client", "data.txt", "sub dir/added.txt"};
    }

    void run_script() {
        ASSERT_TRUE(write_update_script(run.script, kUpdateScript));
        ASSERT_TRUE(start_update_script(run, updates));
        ASSERT_TRUE(wait_for([&] {
            return !std::filesystem::exists(run.script) && std::filesystem::exists(app / "started");
        }));
    }

    static constexpr std::string_view kScript = "apply-update.sh";
    testing::TempFolder dir;
    std::filesystem::path root, app, updates;
    ScriptRun run;
};

TEST_F(Script, ReplacesTheFilesStartsTheProgramAndCleansUp) {
    run_script();
    EXPECT_EQ(read_file(app / "started"), "new\n");
    EXPECT_EQ(read_file(app / "data.txt"), "new data");
    EXPECT_EQ(read_file(app / "sub dir" / "added.txt"), "added");
    EXPECT_EQ(read_file(app / "keep.txt"), "kept");
    EXPECT_EQ(mode_of(app / "client"), 0755u);
    EXPECT_EQ(mode_of(app / "data.txt"), 0644u);
    EXPECT_EQ(read_file(run.outcome), "ok\n");
    for (const auto& gone : {run.payload, run.download, run.backup}) {
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    }
    EXPECT_EQ(take_update_outcome(run.outcome), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(run.outcome));
}

TEST_F(Script, TheBodyIsFixedAndTheValuesAreArguments) {
    ASSERT_TRUE(write_update_script(run.script, kUpdateScript));
    EXPECT_EQ(read_file(run.script), kUpdateScript);
    EXPECT_EQ(mode_of(run.script), 0700u);
    const auto args = script_arguments(run);
    ASSERT_EQ(args.size(), 13u);
    EXPECT_EQ(args[0], "/bin/sh");
    EXPECT_EQ(args[3], run.payload.native());
    EXPECT_EQ(args[4], app.native());
    EXPECT_EQ(args[12], "sub dir/added.txt");
    EXPECT_EQ(kUpdateScript.find("eval"), std::string_view::npos);
}

TEST_F(Script, AFailedCopyRestoresTheOldFilesAndIsReportedNextTime) {
    // A folder where the package has a file: that copy fails after the others went in.
    write_file(updates / "payload" / "zz", "file");
    std::filesystem::create_directories(app / "zz" / "inside");
    run.files.push_back("zz");
    run_script();
    EXPECT_EQ(read_file(app / "started"), "old\n");
    EXPECT_EQ(read_file(app / "data.txt"), "old data");
    EXPECT_FALSE(std::filesystem::exists(app / "sub dir" / "added.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(app / "zz" / "inside"));
    EXPECT_EQ(read_file(run.outcome), "error copy\n");
    const auto report = take_update_outcome(run.outcome);
    ASSERT_TRUE(report);
    EXPECT_EQ(*report,
              "Обновление не установлено: не удалось заменить файлы программы, прежняя версия "
              "восстановлена.");
    EXPECT_FALSE(std::filesystem::exists(run.outcome));
}

TEST_F(Script, ARunningProgramPastTheWaitChangesNothing) {
    run.program_pid = ::getpid();
    run.wait_seconds = 1;
    ASSERT_TRUE(write_update_script(run.script, kUpdateScript));
    ASSERT_TRUE(start_update_script(run, updates));
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(run.outcome); }));
    EXPECT_EQ(read_file(run.outcome), "error wait\n");
    EXPECT_EQ(read_file(app / "data.txt"), "old data");
    EXPECT_FALSE(std::filesystem::exists(app / "started"));
}

TEST(PowerShellScript, NineteenLinesWithDoubledQuotes) {
    const std::string text = build_powershell_script(
        "C:\\Users\\O'Brien\\payload", "C:\\Apps\\‘Vozor’", "client.exe", "D:\\dl\xff.zip");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
    EXPECT_TRUE(text.ends_with("Remove-Item -Force $MyInvocation.MyCommand.Path\n"));
    EXPECT_TRUE(
        text.starts_with("$ErrorActionPreference = \"SilentlyContinue\"\n"
                         "$payload = 'C:\\Users\\O''Brien\\payload'\n"
                         "$appDir = 'C:\\Apps\\‘‘Vozor’’'\n"
                         "$exe = 'client.exe'\n"
                         "$exePath = Join-Path $appDir $exe\n"
                         "$download = 'D:\\dl\xEF\xBF\xBD.zip'\n"))
        << text;
    EXPECT_NE(text.find("\n  $exeFile = Get-ChildItem -Path $payload -Filter *.exe | "
                        "Select-Object -First 1\n"),
              std::string::npos);
}

}  // namespace
}  // namespace vozor::update
