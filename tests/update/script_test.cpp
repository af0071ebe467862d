// The update script: the fixed shell body run for real on awkward paths, what it refuses,
// its rollback, and the outcome it leaves for the next start.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/fd_io.h"
#include "platform/utf8.h"
#include "temp_folder.h"
#include "update/script.h"

namespace vozor::update {
namespace {

using test::read_file;
using test::snapshot;
using test::write_file;
using namespace std::chrono_literals;

// Polls instead of sleeping a fixed time, because the script goes on after the call that started
// it has returned. The condition is tried before the first sleep, so a finished job costs no
// delay. After 1000 tries with 10 ms between them, so at least 10 seconds, it gives up and returns
// false.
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
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
    // regular file's 0100755 becomes 0755. `stat` follows links, so a link reports its target's
    // mode. If it fails, the zeroed struct gives 0, which matches none of the modes the tests
    // expect.
    return info.st_mode & 07777;
}

// Serves as both user and group id when a tree or the child process is handed to an unprivileged
// user.
constexpr uid_t kNobody = 65534;

// Each test shapes the old tree under `app` and the new one through `add`, may still change fields
// of `run`, and then calls `start` or `run_script`, which write the payload, list and script from
// that state. Changes made to these members after the start do not reach the running script.
class Script : public ::testing::Test {
protected:
    void SetUp() override {
        // An apostrophe, "$", a space and a byte that is not UTF-8.
        root = dir / "it's $HOME x\xff";
        app = root / "app dir";
        updates = root / "updates";
        std::filesystem::create_directories(updates);
        seed_app();

        run.script = updates / kScriptName;
        run.program_pid = 999999;  // gone already
        run.payload = updates / "payload";
        run.app_folder = app;
        run.executable_name = "client";
        run.download = updates / "client.zip";
        run.outcome = updates / kOutcomeName;
        run.backup = updates / kBackupName;
        run.list = updates / kListName;
        run.lock = updates / kLockName;
        run.wait_seconds = 5;
        add("client", "#!/bin/sh\necho new >> \"${0%/*}/started\"\n", EntryMode::executable);
        add("data.txt", "new data", EntryMode::plain);
        add("sub dir/added.txt", "added", EntryMode::plain);
    }

    // Lays out the old version. `client` and `data.txt` have counterparts in the payload and get
    // replaced; `keep.txt` has none, so it shows that a run leaves files outside the package
    // alone.
    void seed_app() {
        write_file(app / "client", "#!/bin/sh\necho old >> \"${0%/*}/started\"\n");
        ::chmod((app / "client").c_str(), 0755);
        write_file(app / "keep.txt", "kept");
        write_file(app / "data.txt", "old data");
    }

    void TearDown() override {
        // Give back what a test made read-only, so the folder can go.
        for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
            // `is_directory` and `chmod` both follow links, so without the second check a link to
            // a folder would have its target's mode changed, wherever that target lies.
            if (item.is_directory() && !item.is_symlink()) {
                ::chmod(item.path().c_str(), 0755);
            }
        }
    }

    // Records the file in two places: its data under the path in `payload`, and an entry in
    // `items` for the list. Calling it twice for one path replaces the data but leaves two
    // entries, so a test that wants other content for a known file sets `payload[path]` directly.
    void add(const std::string& path, const std::string& data, EntryMode mode) {
        payload[path] = data;
        items.push_back({path, false, mode});
    }

    // Writes the script and its list and starts it, as an unprivileged user when the tests
    // run as root and `unprivileged` is set, so that folder modes hold.
    void start(bool unprivileged = false) {
        for (const auto& [path, data] : payload) {
            write_file(run.payload / path, data);
        }
        // Folder items have no entry in `payload`, so the loop above does not create them. Without
        // this an empty folder would be in the list but not in the payload tree.
        for (const PayloadItem& item : items) {
            if (item.folder) {
                std::filesystem::create_directories(run.payload / item.path);
            }
        }
        // The content does not matter: the payload is already unpacked by the loops above. The
        // file is there so that a test can see the script remove it.
        write_file(run.download, "package");
        const auto list = script_list(items, run.executable_name);
        ASSERT_TRUE(list) << list.error();
        ASSERT_TRUE(write_update_script(run, *list));
        // When the tests already run as an ordinary user, folder modes hold for them anyway and
        // there is no right to change owners, so the script starts directly.
        if (!unprivileged || ::geteuid() != 0) {
            ASSERT_TRUE(start_update_script(run, updates));
            return;
        }
        ::chmod(dir.path().c_str(), 0755);
        // The iterator visits what lies below `root` but not `root` itself, hence the separate
        // `lchown` after the loop. `lchown` changes a link and not what it points to. The
        // temporary folder above keeps its owner; mode 0755 lets the other user pass through it.
        for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
            ::lchown(item.path().c_str(), kNobody, kNobody);
        }
        ::lchown(root.c_str(), kNobody, kNobody);
        // A process that gives up root this way cannot take it back, so the switch happens in a
        // child and the test process keeps its rights for cleaning up.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, since after `setuid` the process may no longer change it. The
            // `&&` chain keeps the script from starting if either switch failed. `_exit` then ends
            // the child without running the exit handlers and buffered output it shares with the
            // test process.
            const bool ok = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
                            start_update_script(run, updates).has_value();
            ::_exit(ok ? 0 : 1);
        }
        // Zero here means that the child exited normally with code 0, so the script was started.
        // It says nothing of how the script ends; that is for the caller to wait for.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(status, 0);
    }

    // The started program has written its whole line: the shell makes the file before it
    // writes to it.
    bool program_started() const {
        // `getline` sets the end-of-file flag when it runs out of data before a newline. So "new"
        // without its newline gives false, "new\n" gives true, and a missing or empty file fails
        // in `getline` itself.
        std::ifstream in(app / "started");
        std::string line;
        return std::getline(in, line) && !in.eof();
    }

    // Runs the script to its end: the program started again, the script gone. A tree given
    // to the unprivileged user comes back, so that the next start reads it as its own.
    void run_script(bool unprivileged = false) {
        // Waits for two signs together: the removed script file shows that the script has cleaned
        // up, and the full line in `started` shows that the program ran. A `started` file left
        // from an earlier run would satisfy the second at once, so tests that run the script
        // repeatedly clear `app` first.
        start(unprivileged);
        ASSERT_TRUE(
            wait_for([&] { return !std::filesystem::exists(run.script) && program_started(); }));
        if (unprivileged && ::geteuid() == 0) {
            give_back(root);
        }
    }

    // Undoes the ownership change of `start`, the top folder included. It needs root, which is why
    // `run_script` calls it under the same condition that made `start` switch users.
    static void give_back(const std::filesystem::path& folder) {
        ::lchown(folder.c_str(), 0, 0);
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
            ::lchown(item.path().c_str(), 0, 0);
        }
    }

    std::string outcome() const { return read_file(run.outcome); }

    // After a failed copy of `path`: the folder as it was, the old program started again, and
    // the next start says the old version is back.
    void expect_restored(const std::map<std::string, std::string>& before,
                         const std::string& path) {
        // `started` is left out of the comparison because the restarted program creates it after
        // `before` was taken.
        EXPECT_EQ(snapshot(app, "started"), before);
        EXPECT_EQ(read_file(app / "started"), "old\n");
        // The raw outcome has to be checked before `take_update_outcome`, which removes the file
        // as it reads it.
        EXPECT_EQ(outcome(), "error copy\n" + path + "\n");
        EXPECT_EQ(take_update_outcome(run.outcome),
                  "Обновление не установлено: не удалось записать «" + path +
                      "», прежняя версия восстановлена");
        // `take_update_outcome` keeps the backup for an "error copy" outcome, as the table in the
        // last test shows, so its absence here means that the script removed it after the
        // rollback.
        EXPECT_FALSE(std::filesystem::exists(run.backup));
    }

    test::TempFolder dir;
    // `app` and `updates` both lie under `root`, so its awkward name is part of each path the
    // script gets.
    std::filesystem::path root, app, updates;
    ScriptRun run;
    // Maps a path relative to the payload folder to the file's content. It is kept apart from
    // `items` so that folders can be listed without data and content can change without a second
    // list entry.
    std::map<std::string, std::string> payload;
    std::vector<PayloadItem> items;
};

TEST_F(Script, ReplacesTheFilesStartsTheProgramAndCleansUp) {
    write_file(app / "tool", "old tool");
    ::chmod((app / "tool").c_str(), 0755);
    add("tool", "new tool", EntryMode::unspecified);  // keeps its execute bit
    add("notes.txt", "notes", EntryMode::unspecified);
    add("bin/helper", "helper", EntryMode::executable);
    items.push_back({"empty dir/inner", true, EntryMode::unspecified});
    run_script();
    EXPECT_EQ(read_file(app / "started"), "new\n");
    EXPECT_EQ(read_file(app / "data.txt"), "new data");
    EXPECT_EQ(read_file(app / "sub dir" / "added.txt"), "added");
    EXPECT_EQ(read_file(app / "keep.txt"), "kept");
    EXPECT_TRUE(std::filesystem::is_directory(app / "empty dir" / "inner"));
    // Covers the three modes: executable gives 0755, plain gives 0644, and unspecified follows the
    // file being replaced. So `tool` stays 0755, while `notes.txt`, with no old file to follow,
    // gets 0644.
    const std::pair<const char*, unsigned> modes[] = {
        {"client", 0755},   {"tool", 0755},      {"bin/helper", 0755},
        {"data.txt", 0644}, {"notes.txt", 0644}, {"sub dir/added.txt", 0644},
    };
    for (const auto& [path, mode] : modes) {
        EXPECT_EQ(mode_of(app / path), mode) << path;
    }
    EXPECT_EQ(outcome(), "ok\n");
    for (const auto& gone : {run.payload, run.download, run.backup, run.list}) {
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    }
    // A successful run has nothing to tell the user, yet its outcome file is still consumed, so a
    // later start does not meet it again.
    EXPECT_EQ(take_update_outcome(run.outcome), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(run.outcome));
}

// Nothing is run here. The script on disk must equal the constant byte for byte although the paths
// in `run` hold a quote, `$` and a space: they travel as separate arguments and so are never
// parsed as shell text.
TEST_F(Script, TheBodyIsFixedAndTheValuesAreArguments) {
    ASSERT_TRUE(write_update_script(run, "d - lib\n"));
    EXPECT_EQ(read_file(run.script), kUpdateScript);
    EXPECT_EQ(mode_of(run.script), 0700u);
    EXPECT_EQ(read_file(run.list), "d - lib\n");
    EXPECT_EQ(mode_of(run.list), 0600u);
    const auto args = script_arguments(run);
    ASSERT_EQ(args.size(), 13u);
    EXPECT_EQ(args[0], "/bin/sh");
    EXPECT_EQ(args[2], "run");
    EXPECT_EQ(args[4], run.payload.native());
    EXPECT_EQ(args[5], app.native());
    EXPECT_EQ(args[11], run.list.native());
    EXPECT_EQ(kUpdateScript.find("eval"), std::string_view::npos);

    // These entries are appended out of order on purpose. The list puts the executable first and
    // the rest in path order, so "a b/c d" comes before "data.txt" although it was added last.
    // Files carry 0755, 0644 or `keep` for an unspecified mode, and folders carry `-`.
    items.push_back({"empty", true, EntryMode::unspecified});
    items.push_back({"a b/c d", false, EntryMode::unspecified});
    EXPECT_EQ(
        script_list(items, "client"),
        "f 0755 client\nf keep a b/c d\nf 0644 data.txt\nd - empty\nf 0644 sub dir/added.txt\n");
    // The list holds one entry per line, so a name with a newline would read as two entries.
    // `script_list` returns an error instead of a list.
    items.push_back({"two\nlines", false, EntryMode::plain});
    EXPECT_FALSE(script_list(items, "client"));
}

TEST_F(Script, RunsWithTheSystemPathAndAReducedEnvironment) {
    // A "cp" early on the caller's PATH would run instead of the system's.
    write_file(root / "bin" / "cp", "#!/bin/sh\n: > \"" + (root / "hijacked").string() + "\"\n");
    ::chmod((root / "bin" / "cp").c_str(), 0755);
    // Copied into a string because `setenv` may invalidate the pointer that `getenv` returned, and
    // the value is needed again to restore PATH for the tests that follow in this process.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", ((root / "bin").string() + ":" + path).c_str(), 1);
    ::setenv("VOZOR_STRAY", "1", 1);
    // Replaces the new program's content without adding a list entry. The environment is dumped
    // before the line in `started` is written, so once `run_script` returns the dump is complete.
    payload["client"] =
        "#!/bin/sh\nenv > \"${0%/*}/environment\"\necho new >> \"${0%/*}/started\"\n";
    run_script();
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("VOZOR_STRAY");
    EXPECT_FALSE(std::filesystem::exists(root / "hijacked"));
    const std::string environment = read_file(app / "environment");
    EXPECT_NE(environment.find("PATH=/usr/bin:/bin:/usr/sbin:/sbin\n"), std::string::npos);
    EXPECT_EQ(environment.find("VOZOR_STRAY"), std::string::npos) << environment;

    // The null pointer ends the array, as in `environ`. The caller's PATH gives way to the fixed
    // one, and the kept variables follow in their given order. Sharing a prefix is not enough:
    // QT_QPA_PLATFORM passes while QT_PLUGIN_PATH does not. "BROKEN" has no `=` and is dropped.
    const char* given[] = {"LD_PRELOAD=/tmp/x.so",
                           "PATH=/home/u/bin:/usr/bin",
                           "HOME=/home/u",
                           "LC_TIME=ru_RU.UTF-8",
                           "XDG_CACHE_HOME=/c",
                           "QT_PLUGIN_PATH=/p",
                           "QT_QPA_PLATFORM=xcb",
                           "IFS=x",
                           "DISPLAY=:0",
                           "BROKEN",
                           nullptr};
    EXPECT_EQ(script_environment(given),
              (std::vector<std::string>{"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "HOME=/home/u",
                                        "LC_TIME=ru_RU.UTF-8", "XDG_CACHE_HOME=/c",
                                        "QT_QPA_PLATFORM=xcb", "DISPLAY=:0"}));
}

TEST_F(Script, LinksFifosAndFoldersInATargetsPlaceAreRefused) {
    write_file(root / "victim", "victim");
    add("lib/data.txt", "new lib data", EntryMode::plain);
    const std::string data = (app / "data.txt").string();
    // Three cases put something other than a regular file at the target itself. In the fourth the
    // target is a regular file but its folder is a link out of `app`; the reported path is still
    // that of the file.
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* path;
    } cases[] = {
        {"link",
         [&] {
             std::filesystem::remove(data);
             std::filesystem::create_symlink(root / "victim", data);
         },
         "data.txt"},
        {"fifo",
         [&] {
             std::filesystem::remove(data);
             ::mkfifo(data.c_str(), 0644);
         },
         "data.txt"},
        {"folder",
         [&] {
             std::filesystem::remove(data);
             std::filesystem::create_directories(data + "/inside");
         },
         "data.txt"},
        {"linked folder",
         [&] {
             std::filesystem::rename(app / "lib", root / "lib");
             std::filesystem::create_directory_symlink(root / "lib", app / "lib");
         },
         "lib/data.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the tree is rebuilt each time. This also removes the
        // `started` file of the previous pass, which would otherwise end the wait in `run_script`
        // too early.
        std::filesystem::remove_all(app);
        std::filesystem::remove_all(root / "lib");
        seed_app();
        write_file(app / "lib" / "data.txt", "old lib data");
        c.plant();
        // Taken after planting, so the comparison also requires the planted link, fifo or folder
        // to be still in place.
        const auto before = snapshot(app);
        run_script();
        EXPECT_EQ(snapshot(app, "started"), before);
        EXPECT_EQ(read_file(app / "started"), "old\n");
        EXPECT_EQ(read_file(root / "victim"), "victim");
        EXPECT_EQ(outcome(), std::string("error target\n") + c.path + "\n");
        EXPECT_EQ(take_update_outcome(run.outcome),
                  std::string("Обновление не установлено: «") + c.path +
                      "» в каталоге программы — ссылка, каталог или особый файл; прежняя версия "
                      "сохранена");
        EXPECT_FALSE(std::filesystem::exists(run.backup));
    }
}

// Unlike in the test above, these objects sit beside the targets, not on them, so the update has
// to succeed. Writing through such names would change `victim` through the link, block on a fifo
// that has no reader, or fail on the folder.
TEST_F(Script, WhatWaitsAtTheOldTemporaryNamesIsLeftAlone) {
    write_file(root / "victim", "victim");
    std::filesystem::create_symlink(root / "victim", app / "data.txt.update-new");
    ::mkfifo((app / "client.update-new").c_str(), 0644);
    std::filesystem::create_directories(app / "sub dir" / "added.txt.update-new");
    run_script();
    EXPECT_EQ(outcome(), "ok\n");
    EXPECT_EQ(read_file(app / "data.txt"), "new data");
    EXPECT_EQ(read_file(root / "victim"), "victim");
    EXPECT_TRUE(std::filesystem::is_fifo(app / "client.update-new"));
    EXPECT_TRUE(std::filesystem::is_empty(app / "sub dir" / "added.txt.update-new"));
}

TEST_F(Script, AFailedCopyPutsEveryFileAndFolderBack) {
    // In order: the executable, a new file, a read-only file, a new folder with a file,
    // then a file in a read-only folder, which fails.
    add("a-new.txt", "new", EntryMode::plain);
    write_file(app / "b-readonly.txt", "old read-only");
    ::chmod((app / "b-readonly.txt").c_str(), 0444);
    add("b-readonly.txt", "new read-only", EntryMode::plain);
    add("c-folder/inner/file.txt", "new", EntryMode::plain);
    write_file(app / "z-locked" / "file.txt", "old locked");
    // The "z" sorts after the other paths, so they have all been handled by the time this one
    // fails and the rollback has each kind of change to undo.
    add("z-locked/file.txt", "new locked", EntryMode::plain);
    std::filesystem::create_directories(app / "data.txt.update-new");  // the old temporary name
    ::chmod((app / "z-locked").c_str(), 0555);
    const auto before = snapshot(app);
    // Mode 0555 on the folder does not stop root, so with full rights the copy would succeed and
    // there would be nothing to roll back.
    run_script(/*unprivileged=*/true);
    expect_restored(before, "z-locked/file.txt");
}

// Sets or clears the immutable attribute, which stops even root from replacing a file.
bool set_immutable(const std::filesystem::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // The current flags are read first and a single bit is changed, so other attributes of the
    // file survive. The result is false where the file system has no such flags or the process
    // lacks the right to set this one.
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return done;
}

TEST_F(Script, AFileThatCannotBeReplacedLeavesTheFolderAsItWas) {
    // Earlier items are replaced and put back; the target that stays as it was is not
    // counted as a failed restore.
    write_file(app / "z-fixed.txt", "old fixed");
    add("z-fixed.txt", "new fixed", EntryMode::plain);
    if (!set_immutable(app / "z-fixed.txt", true)) {
        GTEST_SKIP() << "no immutable files here";
    }
    // An immutable file cannot be deleted, so the flag must be cleared before the temporary folder
    // goes. A destructor does this however the test body ends, including an early return from a
    // failed assertion, and it runs before `TearDown`.
    struct Release {
        std::filesystem::path path;
        ~Release() { set_immutable(path, false); }
    } release{app / "z-fixed.txt"};
    const auto before = snapshot(app);
    run_script();
    expect_restored(before, "z-fixed.txt");
}

TEST_F(Script, TheNextStartLeavesAFolderThatIsNotOursAlone) {
    write_file(root / "elsewhere" / kOutcomeName, "error copy\ndata.txt\n");
    write_file(root / "elsewhere" / kBackupName / "files" / "data.txt", "kept");
    std::filesystem::create_directory_symlink(root / "elsewhere", root / "linked");
    // Points at the direct parent of `elsewhere`, so in the second case the folder itself is real
    // and the link is one level up.
    std::filesystem::create_directory_symlink(root, dir / "above");
    const struct {
        const char* what;
        std::filesystem::path folder;
        std::function<void()> make;
    } cases[] = {
        {"a link", root / "linked", [] {}},
        {"a link above it", dir / "above" / "elsewhere", [] {}},
        {"writable by others", root / "elsewhere",
         [&] { ::chmod((root / "elsewhere").c_str(), 0777); }},
        {"above it, writable by others", root / "elsewhere", [&] { ::chmod(root.c_str(), 0777); }},
        {"another user's", root / "elsewhere",
         [&] { ::chown((root / "elsewhere").c_str(), kNobody, kNobody); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string_view(c.what) == "another user's" && ::geteuid() != 0) {
            continue;  // a folder can be given away by root only
        }
        ::chmod((root / "elsewhere").c_str(), 0700);
        ::chmod(root.c_str(), 0700);
        c.make();
        // Taken after `make`, so that the check below shows what `take_update_outcome` did: a
        // refused folder keeps both its outcome and its backup.
        const auto before = snapshot(root / "elsewhere");
        EXPECT_EQ(take_update_outcome(c.folder / kOutcomeName), std::nullopt);
        EXPECT_EQ(snapshot(root / "elsewhere"), before);
        ::chown((root / "elsewhere").c_str(), 0, 0);
    }
    // The same folder, once it is ours and private, is read.
    ::chmod((root / "elsewhere").c_str(), 0700);
    ::chmod(root.c_str(), 0700);
    // The control for the cases above: with owner and modes in order, the same outcome gives its
    // message, so the earlier empty results came from the state of the folder and not from its
    // content.
    EXPECT_EQ(take_update_outcome(root / "elsewhere" / kOutcomeName),
              "Обновление не установлено: не удалось записать «data.txt», прежняя версия "
              "восстановлена");
    EXPECT_FALSE(std::filesystem::exists(root / "elsewhere" / kOutcomeName));
    // So is it through a link higher up, which only the user can change.
    write_file(root / "elsewhere" / kOutcomeName, "error copy\ndata.txt\n");
    // This link leads back to the temporary folder itself and stands two levels above `elsewhere`,
    // where `above` stood one level above it. Here the outcome is read.
    std::filesystem::create_directory_symlink(dir.path(), dir / "higher");
    EXPECT_NE(take_update_outcome(dir / "higher" / root.filename() / "elsewhere" / kOutcomeName),
              std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(root / "elsewhere" / kOutcomeName));
}

TEST_F(Script, TheBackupOfARunThatDidNotEndWellIsKept) {
    // Stands for what an earlier run left behind. The new run needs the same backup path for
    // itself, so the old folder must be moved aside, not overwritten or deleted.
    write_file(run.backup / "files" / "data.txt", "the only copy");
    run_script();
    EXPECT_EQ(outcome(), "ok\n");
    std::vector<std::filesystem::path> kept;
    for (const auto& item : std::filesystem::directory_iterator(updates)) {
        if (item.path().filename().native().starts_with("backup.")) {
            kept.push_back(item.path());
        }
    }
    // One folder is the old backup under its new name. The backup that this run made is gone, as
    // the last check shows, because the run ended well.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0] / "files" / "data.txt"), "the only copy");
    EXPECT_FALSE(std::filesystem::exists(run.backup));
}

TEST_F(Script, ALongListGoesInAFile) {
    // More than a command line holds: 800 paths of about 3000 bytes. The last target is a
    // link, so the run reads the whole list and stops before copying anything.
    std::string deep;
    // Each part is 201 characters with its slash, so the loop stops after 15 parts at 3015. Long
    // single names would not do: Linux file systems commonly limit a name to 255 bytes, while a
    // whole path may reach about 4096.
    while (deep.size() < 3000) {
        deep += std::string(200, 'd') + "/";
    }
    // Counting from 1000 keeps the numbers at four digits, so text order equals number order and
    // f1799 is the last of the 800.
    for (int i = 0; i < 800; ++i) {
        add(deep + "f" + std::to_string(1000 + i), "new", EntryMode::plain);
    }
    std::filesystem::create_directories(app / deep);
    std::filesystem::create_symlink(app / "keep.txt", app / deep / "f1799");
    run_script();
    EXPECT_EQ(outcome(), "error target\n" + deep + "f1799\n");
}

TEST_F(Script, EveryNameArrivesAsItIs) {
    // Names that a split of the list's lines, or a word of the shell, could bend.
    const std::string names[] = {
        "-rf",         "--",     " leading", "trailing ",   "tab\there",
        "back\\slash", "star *", "[ab]",     "two  spaces", "-dir/ in\\ /file"};
    for (const std::string& name : names) {
        add(name, "new " + name, EntryMode::plain);
    }
    const auto before = snapshot(app);
    run_script();
    EXPECT_EQ(outcome(), "ok\n");
    // Starts with the folders that the payload brings, since `payload` itself lists files only.
    // Old and new files are added below, and comparing whole sets then catches an extra name as
    // well as a missing one.
    std::set<std::string> expected = {"-dir", "-dir/ in\\ ", "sub dir"};
    for (const auto& [path, data] : payload) {
        EXPECT_EQ(read_file(app / path), data) << path;
        expected.insert(path);
    }
    for (const auto& [path, entry] : before) {
        expected.insert(path);
    }
    std::set<std::string> found;
    for (const auto& [path, entry] : snapshot(app, "started")) {
        found.insert(path);
    }
    EXPECT_EQ(found, expected);
}

TEST_F(Script, AListThatCannotBeReadChangesNothing) {
    // The payload is written by hand because `start` would write the list to wherever `run.list`
    // points. Here the list goes to its usual place first, and the path is changed afterwards so
    // that the script gets one that does not exist.
    for (const auto& [path, data] : payload) {
        write_file(run.payload / path, data);
    }
    ASSERT_TRUE(write_update_script(run, ""));
    run.list = updates / "missing.list";
    const auto before = snapshot(app);
    ASSERT_TRUE(start_update_script(run, updates));
    ASSERT_TRUE(
        wait_for([&] { return !std::filesystem::exists(run.script) && program_started(); }));
    EXPECT_EQ(snapshot(app, "started"), before);
    EXPECT_EQ(read_file(app / "started"), "old\n");
    // The second line is for a path and is empty, as no single file was at fault.
    EXPECT_EQ(outcome(), "error backup\n\n");
    EXPECT_EQ(take_update_outcome(run.outcome),
              "Обновление не установлено: не удалось сохранить копию прежних файлов, файлы не "
              "заменены");
}

TEST_F(Script, ARunningProgramPastTheWaitChangesNothing) {
    // The test process itself plays the program that will not exit, so the script's one-second
    // wait is sure to run out.
    run.program_pid = ::getpid();
    run.wait_seconds = 1;
    start();
    // `run_script` would not do here: it waits for the program to be started again, and in this
    // case it must not be.
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(run.outcome); }));
    EXPECT_EQ(outcome(), "error wait\n");
    EXPECT_EQ(read_file(app / "data.txt"), "old data");
    EXPECT_FALSE(std::filesystem::exists(app / "started"));
}

TEST_F(Script, TheOutcomeIsReadOnlyUnderTheLock) {
    // A run cut short before its first change: the next start rolls it back, under the lock.
    write_file(run.outcome, "started\n");
    write_file(run.backup / "files" / "data.txt", "kept");
    write_file(root / "elsewhere.lock", "");
    platform::Fd held;
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"held by a run",
         [&] {
             // A `flock` lock belongs to the open file description and not to the process, so this
             // one also blocks a second open of the file made by the same test.
             held = platform::Fd{::open(run.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
             ASSERT_EQ(::flock(held.fd, LOCK_EX), 0);
         }},
        {"a folder in its place", [&] { std::filesystem::create_directory(run.lock); }},
        {"a link in its place",
         [&] { std::filesystem::create_symlink(root / "elsewhere.lock", run.lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto before = snapshot(updates);
        EXPECT_EQ(take_update_outcome(run.outcome), std::nullopt);
        EXPECT_EQ(snapshot(updates), before);
        // The descriptor is let go before the next case, which needs the lock's path free.
        // `remove_all` takes away a file, a folder or the link itself without touching the link's
        // target.
        held = platform::Fd{};
        std::filesystem::remove_all(run.lock);
    }
    // With the lock had, the same outcome is read and the run rolled back.
    EXPECT_EQ(take_update_outcome(run.outcome),
              "Обновление прервано, прежняя версия восстановлена.");
    EXPECT_FALSE(std::filesystem::exists(run.outcome));
    EXPECT_FALSE(std::filesystem::exists(run.backup));
}

TEST_F(Script, OutcomesAsTheNextStartTellsThem) {
    // An empty text stands for a run that ended well, and "copied" counts as one just as "ok"
    // does. An "error copy" without a path falls back to a general sentence, and unknown content
    // is still reported. The restore message names the backup through `lossy_utf8`, since the path
    // holds a byte that is not UTF-8.
    const struct {
        std::string outcome;
        std::optional<std::string> text;
    } cases[] = {
        {"ok\n", std::nullopt},
        {"copied\n", std::nullopt},
        {"error wait\n\n",
         "Обновление не установлено: программа не завершилась вовремя, файлы не заменены"},
        {"error backup\nlib/a.so\n",
         "Обновление не установлено: не удалось сохранить копию прежних файлов, файлы не "
         "заменены"},
        {"error copy\n",
         "Обновление не установлено: не удалось заменить файлы программы, "
         "прежняя версия восстановлена"},
        {"error restore\nlib/a.so\n",
         "Обновление не установлено: не удалось заменить файлы программы и восстановить "
         "прежние; их копия осталась в каталоге обновлений: " +
             platform::lossy_utf8(run.backup.native())},
        {"garbage", "Обновление не установлено: неизвестный результат"},
    };
    for (const auto& c : cases) {
        write_file(run.outcome, c.outcome);
        write_file(run.backup / "files" / "a", "kept");
        EXPECT_EQ(take_update_outcome(run.outcome), c.text) << c.outcome;
        EXPECT_FALSE(std::filesystem::exists(run.outcome));
        // Only a run that ended well lets its backup go.
        EXPECT_EQ(std::filesystem::exists(run.backup), c.text.has_value()) << c.outcome;
    }
    // The last pass consumed its outcome, so this covers a start with no outcome file at all.
    EXPECT_EQ(take_update_outcome(run.outcome), std::nullopt);
}

}  // namespace
}  // namespace vozor::update
