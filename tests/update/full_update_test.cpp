// A full update of a stand-in program copied into a temporary folder: download, check,
// unpack, quit, the script's copy and restart; the refusal of an unwritable folder; and the
// rollback of a failed copy, reported by the restored program at its next start.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "temp_folder.h"
#include "update_server.h"
#include "zip_builder.h"

namespace vozor::update {
namespace {

using fakeportal::Reply;
using testing::read_file;
using testing::write_file;
using namespace std::chrono_literals;

class FullUpdate : public testing::UpdateServer {
protected:
    void SetUp() override {
        testing::UpdateServer::SetUp();
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
        program = read_file(UPDATE_STANDIN);
        ASSERT_FALSE(program.empty());
        write_file(app() / "client", program);
        ::chmod((app() / "client").c_str(), 0755);
        write_file(app() / "version.txt", "1.0");
        std::filesystem::create_directories(dir / "cache");
    }

    std::filesystem::path app() const { return dir / "app"; }
    std::filesystem::path updates() const {
        return dir / "cache" / "DuduvOdavorarClient" / "updates";
    }

    void serve(const std::vector<testzip::Entry>& entries) {
        package = testzip::zip(entries);
        server.set_reply("GET", "/dl/client.zip", Reply::bytes(package));
    }

    // Runs "client install …" (as `uid` when set) and returns its exit code.
    int run_install(std::optional<uid_t> uid = std::nullopt) {
        const std::string client = (app() / "client").string();
        const std::string address = url("/dl/client.zip");
        const std::string digest = testing::sha256_hex(package);
        const std::string cache = (dir / "cache").string();
        const int errors =
            ::open((dir / "install-error").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(errors, 2);
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
            if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) {
                ::_exit(99);
            }
            ::execl(client.c_str(), client.c_str(), "install", address.c_str(), digest.c_str(),
                    "2.0", static_cast<char*>(nullptr));
            ::_exit(98);
        }
        ::close(errors);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool wait_for_log(std::string_view text) {
        for (int i = 0; i < 1500; ++i) {
            if (read_file(app() / "started.log").find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    testing::TempFolder dir;
    std::string program;
    std::string package;
};

TEST_F(FullUpdate, TheNewVersionReplacesTheOldAndStarts) {
    serve({{"client", program, testzip::Method::stored},
           {"version.txt", "2.0"},
           {"lib/extra.txt", "x"}});
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run_install(), 0) << read_file(dir / "install-error");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);  // quits 2 s after the check
    ASSERT_TRUE(wait_for_log("started 2.0")) << read_file(app() / "started.log");
    EXPECT_EQ(read_file(app() / "started.log"), "started 2.0\n");
    EXPECT_EQ(read_file(app() / "lib" / "extra.txt"), "x");
    for (const char* gone : {"payload-2.0", "client.zip", "apply-update.sh", "backup"}) {
        for (int i = 0; i < 300 && std::filesystem::exists(updates() / gone); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(std::filesystem::exists(updates() / gone)) << gone;
    }
}

TEST_F(FullUpdate, AnUnwritableFolderIsRefusedBeforeTheDownload) {
    serve({{"client", program, testzip::Method::stored}, {"version.txt", "2.0"}});
    std::optional<uid_t> as;
    if (::geteuid() == 0) {
        as = 65534;  // root writes anywhere: run as nobody, who owns only the cache
        ASSERT_EQ(::chown((dir / "cache").c_str(), 65534, 65534), 0);
    } else {
        ::chmod(app().c_str(), 0555);
    }
    EXPECT_EQ(run_install(as), 3);
    ::chmod(app().c_str(), 0755);
    EXPECT_TRUE(read_file(dir / "install-error").starts_with("Нет прав на запись в каталог"))
        << read_file(dir / "install-error");
    EXPECT_TRUE(server.requests_to("GET", "/dl/client.zip").empty());
    EXPECT_EQ(read_file(app() / "version.txt"), "1.0");
}

TEST_F(FullUpdate, AFailedCopyIsRolledBackAndReportedAtTheNextStart) {
    // "zz" is a folder in the application and a file in the package: its copy fails last.
    std::filesystem::create_directories(app() / "zz" / "kept");
    serve({{"client", program, testzip::Method::stored},
           {"version.txt", "2.0"},
           {"new.txt", "n"},
           {"zz", "file"}});
    ASSERT_EQ(run_install(), 0) << read_file(dir / "install-error");
    ASSERT_TRUE(wait_for_log("report")) << read_file(app() / "started.log");
    EXPECT_EQ(read_file(app() / "started.log"),
              "started 1.0\nreport Обновление не установлено: не удалось заменить файлы "
              "программы, прежняя версия восстановлена.\n");
    EXPECT_EQ(read_file(app() / "version.txt"), "1.0");
    EXPECT_FALSE(std::filesystem::exists(app() / "new.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(app() / "zz" / "kept"));
    EXPECT_EQ(read_file(app() / "client"), program);
}

}  // namespace
}  // namespace vozor::update
