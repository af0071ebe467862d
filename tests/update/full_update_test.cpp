// A full update of a stand-in program copied into a temporary folder: download, check,
// unpack, quit, the script's copy and restart, of a hand-made package and of those everyday
// tools make; the refusal of an unwritable folder; the rollback of a failed copy; and a run
// killed halfway, rolled back at the next start.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "everyday_packages.h"
#include "temp_folder.h"
#include "update/script.h"
#include "update_server.h"
#include "zip_builder.h"

namespace vozor::update {
namespace {

using fakeportal::Reply;
using test::read_file;
using test::snapshot;
using test::write_file;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The process group of the running update script (it leads a session of its own), or 0.
pid_t script_group(const std::filesystem::path& script) {
    DIR* proc = ::opendir("/proc");
    pid_t found = 0;
    while (const dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
        const std::string cmdline =
            read_file(std::filesystem::path("/proc") / entry->d_name / "cmdline");
        const auto pid = static_cast<pid_t>(std::atoi(entry->d_name));
        // Its subshells share the command line but not the leading.
        if (cmdline.starts_with(std::string("/bin/sh\0", 8) + script.native() + '\0' + "run") &&
            ::getpgid(pid) == pid) {
            found = pid;
        }
    }
    if (proc != nullptr) {
        ::closedir(proc);
    }
    return found;
}

class FullUpdate : public test::UpdateServer {
protected:
    void SetUp() override {
        test::UpdateServer::SetUp();
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
        program = read_file(UPDATE_STANDIN);
        ASSERT_FALSE(program.empty());
        put_old_version();
        // Readable by whoever the client runs as.
        write_file(dir / "ca.pem", read_file(server.ca_file()));
        ::chmod((dir / "ca.pem").c_str(), 0644);
    }

    void TearDown() override {
        for (const auto& item : std::filesystem::recursive_directory_iterator(app())) {
            if (item.is_directory() && !item.is_symlink()) {
                ::chmod(item.path().c_str(), 0755);
            }
        }
    }

    // Version 1.0 in "app", and an empty cache.
    void put_old_version() {
        write_file(app() / "client", program);
        ::chmod((app() / "client").c_str(), 0755);
        write_file(app() / "version.txt", "1.0");
        std::filesystem::create_directories(dir / "cache");
    }

    std::filesystem::path app() const { return dir / "app"; }
    std::filesystem::path updates() const {
        return dir / "cache" / "DuduvOdavorarClient" / "updates";
    }
    std::filesystem::path payload() const { return updates() / "payload-2.0"; }

    void serve(std::string bytes) {
        package = std::move(bytes);
        server.set_reply("GET", "/dl/client.zip", Reply::bytes(package));
    }
    void serve(const std::vector<testzip::Entry>& entries) { serve(testzip::zip(entries)); }

    // Hands the application folder and the cache to nobody, so that folder modes hold for
    // a root test run; returns the user to run as.
    std::optional<uid_t> unprivileged() {
        if (::geteuid() != 0) {
            return std::nullopt;
        }
        for (const auto& top : {app(), dir / "cache"}) {
            ::lchown(top.c_str(), kNobody, kNobody);
            for (const auto& item : std::filesystem::recursive_directory_iterator(top)) {
                ::lchown(item.path().c_str(), kNobody, kNobody);
            }
        }
        return kNobody;
    }

    // Starts "client" with `args` (as `uid` when set) in the C locale, standard error
    // into "client-error".
    pid_t start_client(const std::vector<std::string>& args, std::optional<uid_t> uid) {
        const std::string client = (app() / "client").string();
        const std::string cache = (dir / "cache").string();
        const std::string ca = (dir / "ca.pem").string();
        const int errors =
            ::open((dir / "client-error").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(errors, 2);
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
            ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
            ::setenv("LANG", "C", 1);
            ::setenv("LC_ALL", "C", 1);
            if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) {
                ::_exit(99);
            }
            std::vector<char*> argv = {const_cast<char*>(client.c_str())};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(client.c_str(), argv.data());
            ::_exit(98);
        }
        ::close(errors);
        return child;
    }

    static int exit_code(pid_t child) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Without the client's 2 s hand-over delay, unless `own_hand_over`.
    std::vector<std::string> install_args() const {
        std::vector<std::string> args = {"install", url("/dl/client.zip"),
                                         test::sha256_hex(package), "2.0"};
        if (!own_hand_over) {
            args.emplace_back("0");
        }
        return args;
    }

    // Runs "client install …" and returns its exit code.
    int run_install(std::optional<uid_t> uid = std::nullopt) {
        return exit_code(start_client(install_args(), uid));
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

    // Installs each package, made in a release tree, over version 1.0.
    void install_each(const std::vector<testzip::EverydayPackage>& packages) {
        ASSERT_TRUE(testzip::write_everyday_tree(dir / "release", program));
        for (const auto& c : packages) {
            SCOPED_TRACE(c.command);
            install_made_by(c);
        }
    }

    // The new version starts, and the installed files are the package's, name for name and
    // byte for byte.
    void install_made_by(const testzip::EverydayPackage& c) {
        const auto release = dir / "release";
        // A run before ends when its script removes itself.
        for (int i = 0; i < 300 && std::filesystem::exists(updates() / kScriptName); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        std::filesystem::remove_all(app());
        std::filesystem::remove_all(dir / "cache");
        put_old_version();
        ASSERT_EQ(testzip::run_in(release, dir / "client.zip", c.command), 0);
        serve(read_file(dir / "client.zip"));

        ASSERT_EQ(run_install(), 0) << read_file(dir / "client-error");
        ASSERT_TRUE(wait_for_log("started 2.0")) << read_file(app() / "started.log");
        EXPECT_EQ(read_file(app() / "started.log"), "started 2.0\n");
        std::vector<std::string> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(app())) {
            if (!item.is_directory()) {
                files.push_back(item.path().lexically_relative(app()).string());
            }
        }
        std::erase(files, "started.log");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        for (const std::string& file : c.files) {
            EXPECT_TRUE(read_file(app() / file) == read_file(release / file)) << file;
        }
    }

    test::TempFolder dir;
    bool own_hand_over = false;
    std::string program;
    std::string package;
};

TEST_F(FullUpdate, TheNewVersionReplacesTheOldAndStarts) {
    write_file(app() / "tool", "old tool");
    ::chmod((app() / "tool").c_str(), 0755);
    testzip::Entry cyrillic{"Справка/Что нового.txt", "новое"};
    cyrillic.flags = 0x800;
    testzip::Entry helper{"bin/helper", "#!/bin/sh\n"};
    helper.mode = 0100755;
    testzip::Entry tool{"tool", "new tool"};  // from an archive without Unix modes
    tool.host = 0;
    testzip::Entry notes{"notes.txt", "notes"};
    notes.host = 0;
    serve({{"client", program, testzip::Method::stored},
           {"version.txt", "2.0"},
           {"lib/extra.txt", "x"},
           {"empty/", ""},
           cyrillic,
           helper,
           tool,
           notes});
    own_hand_over = true;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run_install(), 0) << read_file(dir / "client-error");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);  // quits 2 s after the check
    ASSERT_TRUE(wait_for_log("started 2.0")) << read_file(app() / "started.log");
    EXPECT_EQ(read_file(app() / "started.log"), "started 2.0\n");
    EXPECT_EQ(read_file(app() / "lib" / "extra.txt"), "x");
    EXPECT_EQ(read_file(app() / "Справка" / "Что нового.txt"), "новое");
    EXPECT_TRUE(std::filesystem::is_directory(app() / "empty"));
    const std::pair<const char*, unsigned> modes[] = {
        {"client", 0755},    {"bin/helper", 0755},  {"tool", 0755},
        {"notes.txt", 0644}, {"version.txt", 0644},
    };
    for (const auto& [path, mode] : modes) {
        EXPECT_EQ(mode_of(app() / path), mode) << path;
    }
    for (const char* gone : {"payload-2.0", "client.zip", "apply-update.sh", "backup"}) {
        for (int i = 0; i < 300 && std::filesystem::exists(updates() / gone); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(std::filesystem::exists(updates() / gone)) << gone;
    }
}

// Packages as everyday tools make them. Here another end record's bytes lie just before the
// package's own.
TEST_F(FullUpdate, EveryPackageZipMakesWithAZipStoredLastInstallsAndStarts) {
    install_each(testzip::zip_stored_last_packages());
}

TEST_F(FullUpdate, EveryPackageZipfileStoresLastInstallsAndStarts) {
    install_each(testzip::zipfile_stored_last_packages());
}

TEST_F(FullUpdate, EveryPackageWithALongCommentOrUnixNamesInstallsAndStarts) {
    install_each(testzip::commented_and_named_packages());
}

TEST_F(FullUpdate, AnUnwritableFolderIsRefusedBeforeTheDownload) {
    serve({{"client", program, testzip::Method::stored}, {"version.txt", "2.0"}});
    std::optional<uid_t> as;
    if (::geteuid() == 0) {
        as = kNobody;  // root writes anywhere: run as nobody, who owns only the cache
        ASSERT_EQ(::chown((dir / "cache").c_str(), kNobody, kNobody), 0);
    } else {
        ::chmod(app().c_str(), 0555);
    }
    EXPECT_EQ(run_install(as), 3);
    ::chmod(app().c_str(), 0755);
    EXPECT_TRUE(read_file(dir / "client-error").starts_with("Нет прав на запись в каталог"))
        << read_file(dir / "client-error");
    EXPECT_TRUE(server.requests_to("GET", "/dl/client.zip").empty());
    EXPECT_EQ(read_file(app() / "version.txt"), "1.0");
}

TEST_F(FullUpdate, AFailedCopyIsRolledBackAndReportedAtTheNextStart) {
    // In order: the executable, a new file, then a file in a read-only folder, which fails.
    write_file(app() / "lib" / "data.txt", "old data");
    serve({{"client", program, testzip::Method::stored},
           {"a-new.txt", "n"},
           {"lib/data.txt", "new data"},
           {"version.txt", "2.0"}});
    const auto as = unprivileged();
    ::chmod((app() / "lib").c_str(), 0555);
    const auto before = snapshot(app());
    ASSERT_EQ(run_install(as), 0) << read_file(dir / "client-error");
    ASSERT_TRUE(wait_for_log("report")) << read_file(app() / "started.log");
    EXPECT_EQ(read_file(app() / "started.log"),
              "started 1.0\nreport Обновление не установлено: не удалось записать "
              "«lib/data.txt», прежняя версия восстановлена\n");
    EXPECT_EQ(snapshot(app(), "started.log"), before);
}

TEST_F(FullUpdate, ARunKilledHalfwayIsRolledBackAtTheNextStart) {
    serve({{"client", program, testzip::Method::stored},
           {"new.txt", "n"},
           {"version.txt", "2.0"},
           {"zz.bin", "last"}});
    const auto before = snapshot(app());
    // The script waits while the install's process exists, even as a zombie: meanwhile the
    // last payload file becomes a FIFO, which stops the copy right there.
    const pid_t install = start_client(install_args(), std::nullopt);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(install), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(info.si_status, 0) << read_file(dir / "client-error");
    ASSERT_TRUE(std::filesystem::remove(payload() / "zz.bin"));
    ASSERT_EQ(::mkfifo((payload() / "zz.bin").c_str(), 0600), 0);
    exit_code(install);
    const auto journal = updates() / kBackupName / "journal";
    for (int i = 0; i < 1000 && !read_file(journal).ends_with("create zz.bin\n"); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(read_file(journal).ends_with("create zz.bin\n")) << read_file(journal);
    ASSERT_EQ(read_file(app() / "version.txt"), "2.0");
    const pid_t script = script_group(updates() / kScriptName);
    ASSERT_NE(script, 0);

    // A start while the run goes on leaves it alone.
    ASSERT_EQ(exit_code(start_client({}, std::nullopt)), 0);
    EXPECT_EQ(read_file(app() / "started.log"), "started 2.0\n");
    EXPECT_EQ(read_file(updates() / kOutcomeName), "started\n");

    // Gone once no process of the run holds the lock (a zombie may linger unreaped).
    ASSERT_EQ(::kill(-script, SIGKILL), 0);
    const int lock = ::open((updates() / kLockName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    for (int i = 0; i < 500 && ::flock(lock, LOCK_EX | LOCK_NB) != 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ::close(lock);
    std::filesystem::remove(app() / "started.log");
    ASSERT_EQ(exit_code(start_client({}, std::nullopt)), 0);
    EXPECT_EQ(read_file(app() / "started.log"),
              "started 2.0\nreport Обновление прервано, прежняя версия восстановлена.\n");
    EXPECT_EQ(snapshot(app(), "started.log"), before);
    EXPECT_FALSE(std::filesystem::exists(updates() / kBackupName));
}

}  // namespace
}  // namespace vozor::update
