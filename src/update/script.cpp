/*
 * Prepares and starts the shell script that replaces the program's files, and at a later start
 * turns what it left into a text for the user. For an install, script_list builds the list,
 * write_update_script puts it and the script on disk, and start_update_script spawns the shell;
 * the script cannot be started before both files exist. The result comes back through the outcome
 * file, whose first line is a step and whose second is a path. take_update_outcome reads it under
 * the lock file and, if the step is still "started", first runs the script's own "restore". Both
 * ways of running the script go through spawn_shell and so share its environment, streams and
 * session.
 */
#include "update/script.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/fd_io.h"
#include "update/folders.h"

// POSIX leaves this declaration to the program. spawn_shell passes the variables on only through
// script_environment.
extern char** environ;

namespace vozor::update {
namespace {

// Writes `text` as a new file at `path`, after removing whatever had that name.
struct FreshFileError {
    bool created;  // the file was made; writing it failed
    int error;
};

// `created` is false when the unlink or the open failed and true for a failure after that, so that
// write_script_file can word the two differently. A file whose writing failed stays at `path`.
std::expected<void, FreshFileError> write_fresh_file(const std::filesystem::path& path,
                                                     std::string_view text, mode_t mode) {
    // A missing file is the usual case, so ENOENT passes. A link is removed itself, not the file
    // it points to; a folder at that name makes the call fail here.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(FreshFileError{false, errno});
    }
    // With O_EXCL the open fails if something took the name again after the unlink, so the text
    // goes only into a file made by this call.
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (file.fd < 0) {
        return std::unexpected(FreshFileError{false, errno});
    }
    if (const auto written = platform::write_all(file.fd, text); !written) {
        return std::unexpected(FreshFileError{true, written.error()});
    }
    // The umask cuts the mode given to open: under a umask of 0100, a script asked for as 0700
    // would come out as 0600. fchmod sets the exact bits.
    if (::fchmod(file.fd, mode) != 0) {
        return std::unexpected(FreshFileError{true, errno});
    }
    // On NFS or under a quota the text may be refused only here.
    if (const auto closed = file.close(); !closed) {
        return std::unexpected(FreshFileError{true, closed.error()});
    }
    return {};
}

// Starts /bin/sh with `args` as a session of its own; the error is errno.
std::expected<pid_t, int> spawn_shell(const std::vector<std::string>& args,
                                      const std::filesystem::path& working_folder) {
    // posix_spawn wants arrays of char* that end in a null pointer. The entries point into `args`,
    // which must stay unchanged until the spawn has returned.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Kept in a local variable because envp points into its strings until the spawn is done.
    const std::vector<std::string> environment = script_environment(environ);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Descriptor 0 is opened for reading, 1 and 2 for writing. The actions run in the order they
    // are added, so the streams are set up before the rest is closed.
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    // Closes whatever the program holds from descriptor 3 up, so that a file opened without
    // close-on-exec does not stay open in a script that outlives the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    // Blocked and ignored signals are inherited across exec. Here the script starts with none
    // blocked and with default handling, whatever the calling thread had set; the flags below make
    // the two sets count.
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    // The error number is the return value; errno is not the place to look.
    const int error =
        ::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        return std::unexpected(error);
    }
    return child;
}

// Gives the bytes as they are, a final line feed included, and an empty string when the file
// cannot be opened.
std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The two lines a run leaves: its step and the path it stopped at.
struct Outcome {
    std::string step;
    std::string path;
};

// No value means that the file could not be opened. An empty file gives two empty fields, which
// outcome_text words as an unknown result; a file of one line leaves `path` empty.
std::optional<Outcome> read_outcome(const std::filesystem::path& outcome) {
    std::ifstream in(outcome, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Outcome read;
    std::getline(in, read.step);
    std::getline(in, read.path);
    return read;
}

// Rolls back a run that was cut short, with the script's own "restore", under the lock
// the caller holds.
void roll_back_interrupted_run(const std::filesystem::path& folder,
                               const std::filesystem::path& backup,
                               const std::filesystem::path& outcome) {
    std::error_code ec;
    // The restore needs both files, and a failed look-up counts as a missing one. Without them the
    // backup is dropped and "error interrupted" is written, which the caller reads back like an
    // outcome of the script.
    if (!std::filesystem::exists(backup / "app", ec) ||
        !std::filesystem::exists(backup / "journal", ec)) {
        // Cut short before the first change.
        std::filesystem::remove_all(backup, ec);
        (void)write_fresh_file(outcome, "error interrupted\n", 0600);
        return;
    }
    // Goes to the script unchanged, so the file must hold the bare path: a line feed at its end
    // would become part of the folder's name.
    const std::string app = read_whole(backup / "app");
    const std::filesystem::path script = folder / kScriptName;
    // Written anew from the built-in text, so the rollback does not depend on a script left on
    // disk. If this fails, the outcome still says "started" and the caller reports a failed
    // restore.
    if (!write_fresh_file(script, kUpdateScript, 0700)) {
        return;
    }
    const auto child = spawn_shell(
        {"/bin/sh", script.native(), "restore", app, backup.native(), outcome.native()}, folder);
    // The caller reads the outcome again right after this, so the child must have ended. A signal
    // only repeats the wait, and the exit status is not looked at: the outcome file carries the
    // result.
    if (child) {
        int status = 0;
        while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::unlink(script.c_str());
}

// Only steps of the form "error STEP" are worded: "error copy" loses its first six characters and
// becomes "copy". Anything else becomes an empty step and ends as the unknown result.
std::string outcome_text(const Outcome& outcome, const std::filesystem::path& backup) {
    const std::string name = lossy_utf8(outcome.path);
    const std::string_view step =
        outcome.step.starts_with("error ") ? std::string_view(outcome.step).substr(6) : "";
    std::string what;
    if (step == "wait") {
        what = "программа не завершилась вовремя, файлы не заменены";
    } else if (step == "backup") {
        what = "не удалось сохранить копию прежних файлов, файлы не заменены";
    } else if (step == "target") {
        what = "«" + name + "» в каталоге программы — ссылка, каталог или особый файл; " +
               "прежняя версия сохранена";
    } else if (step == "copy") {
        // The path line may be empty, and then no single file can be named.
        what = name.empty() ? std::string("не удалось заменить файлы программы")
                            : "не удалось записать «" + name + "»";
        what += ", прежняя версия восстановлена";
    } else if (step == "interrupted") {
        // A full sentence, so it returns here without the opening words added at the end.
        return "Обновление прервано, прежняя версия восстановлена.";
    } else if (step == "restore") {
        // The user is told where the copy lies, since take_update_outcome does not remove the
        // backup after this step.
        what =
            "не удалось заменить файлы программы и восстановить прежние; их копия "
            "осталась в каталоге обновлений: " +
            lossy_utf8(backup.native());
    } else {
        what = "неизвестный результат";
    }
    return "Обновление не установлено: " + what;
}

bool starts_with_any(std::string_view entry, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return entry.starts_with(prefix); });
}

}  // namespace

std::expected<std::string, std::string> script_list(std::vector<PayloadItem> items,
                                                    std::string_view executable_name) {
    // Folders must come before what lies in them, and sorting by path does that: "lib" precedes
    // "lib/a.so". The executable is moved ahead of the rest; comparing the two flags first keeps
    // the order strict when both or neither are set.
    std::sort(items.begin(), items.end(), [&](const PayloadItem& a, const PayloadItem& b) {
        const bool a_exe = !a.folder && a.path == executable_name;
        const bool b_exe = !b.folder && b.path == executable_name;
        return a_exe != b_exe ? a_exe : a.path < b.path;
    });
    std::string list;
    for (const PayloadItem& item : items) {
        const std::string& path = item.path.native();
        // One such name refuses the whole list, because the rest of the path would be read as a
        // line of its own.
        if (path.find('\n') != std::string::npos) {
            return std::unexpected("Не удалось подготовить обновление: в имени «" +
                                   lossy_utf8(path) + "» перевод строки");
        }
        if (item.folder) {
            // The dash stands where a file has its mode, so the path is the third field in both
            // kinds of line: "d - data" and "f 0644 data/a.txt".
            list += "d - ";
        } else if (path == executable_name || item.mode == EntryMode::executable) {
            list += "f 0755 ";
        } else {
            list += item.mode == EntryMode::plain ? "f 0644 " : "f keep ";
        }
        list += path;
        list += '\n';
    }
    return list;
}

// The script takes its values by position, so this order has to match it. The shell sees the
// script's path as $0, "run" as $1, the process id as $2 and the lock as the eleventh; a value
// added or moved here needs the same change there.
std::vector<std::string> script_arguments(const ScriptRun& run) {
    return {
        "/bin/sh",
        run.script.native(),
        "run",
        std::to_string(run.program_pid),
        run.payload.native(),
        run.app_folder.native(),
        run.executable_name,
        run.download.native(),
        run.outcome.native(),
        run.backup.native(),
        std::to_string(run.wait_seconds),
        run.list.native(),
        run.lock.native(),
    };
}

// A variable passes only if its name is listed or has a listed prefix, so unknown ones are
// dropped, among them LD_PRELOAD and the caller's own PATH. The result holds copies. A null
// `environment` gives the fixed PATH alone.
std::vector<std::string> script_environment(const char* const* environment) {
    static constexpr std::string_view kNames[] = {
        "HOME",
        "USER",
        "LOGNAME",
        "LANG",
        "LANGUAGE",
        "TZ",
        "DISPLAY",
        "WAYLAND_DISPLAY",
        "XAUTHORITY",
        "DBUS_SESSION_BUS_ADDRESS",
        "AT_SPI_BUS_ADDRESS",
        "SSL_CERT_FILE",
        "SSL_CERT_DIR",
        "http_proxy",
        "https_proxy",
        "no_proxy",
        "all_proxy",
        "HTTP_PROXY",
        "HTTPS_PROXY",
        "NO_PROXY",
        "ALL_PROXY",
        "XMODIFIERS",
        "GTK_IM_MODULE",
        "DESKTOP_SESSION",
        "RIDAZOZ_IV_ERAV",
    };
    std::vector<std::string> kept = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin"};
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // "LANG=C" gives the name "LANG", 4 of 6 characters. With no '=' the name is the whole
        // text, and the equal sizes below drop the entry.
        const std::string_view name = text.substr(0, text.find('='));
        if (name.size() == text.size()) {
            continue;
        }
        const bool listed =
            std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
        // Settings, not search paths for code.
        const bool setting =
            starts_with_any(name, {"LC_", "XDG_", "QT_"}) && !name.ends_with("_PATH");
        // XDG_RUNTIME_DIR passes by its prefix; QT_PLUGIN_PATH has a listed prefix too but is left
        // out for its ending.
        if (listed || setting) {
            kept.emplace_back(text);
        }
    }
    return kept;
}

namespace {

// One of the script's files, the script (0700) or its list (0600), as a new file.
std::expected<void, std::string> write_script_file(const std::filesystem::path& path,
                                                   std::string_view text, mode_t mode) {
    if (auto written = write_fresh_file(path, text, mode); !written) {
        return std::unexpected((written.error().created
                                    ? "Не удалось записать скрипт обновления: "
                                    : "Не удалось создать скрипт обновления: ") +
                               system_error_text(written.error().error));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> write_update_script(const ScriptRun& run, std::string_view list) {
    // The list goes first: if it cannot be written, the script file is not touched.
    if (auto written = write_script_file(run.list, list, 0600); !written) {
        return written;
    }
    return write_script_file(run.script, kUpdateScript, 0700);
}

// Success means only that the shell was started. The child's id is dropped; how the run went is
// learned from the outcome file at a later start.
std::expected<void, std::string> start_update_script(const ScriptRun& run,
                                                     const std::filesystem::path& working_folder) {
    if (const auto child = spawn_shell(script_arguments(run), working_folder); !child) {
        return std::unexpected("Не удалось запустить обновление: " +
                               system_error_text(child.error()));
    }
    return {};
}

std::optional<std::string> take_update_outcome(const std::filesystem::path& outcome) {
    const std::filesystem::path folder = outcome.parent_path();
    const std::filesystem::path backup = folder / kBackupName;
    // A folder that is missing, or not this user's own, is left untouched.
    const auto checked = open_updates_folder(folder);
    if (!checked) {
        return std::nullopt;
    }
    // Opened relative to the checked folder's descriptor, so the lock lies in the very folder that
    // passed the check even if its path has changed since. The file is left in place: if it were
    // deleted, two processes could each lock a different file of that name.
    Fd lock{::openat(checked->fd, std::string(kLockName).c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)};
    // Read only under the lock: while a run holds it, or when it cannot be had, the outcome
    // is left for a later start.
    if (lock.fd < 0 || ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    std::optional<Outcome> read = read_outcome(outcome);
    if (!read) {
        return std::nullopt;
    }
    // A run that holds the lock does not get past the test above, so "started" here means that the
    // run ended before it could record a result.
    if (read->step == "started") {
        roll_back_interrupted_run(folder, backup, outcome);
        read = read_outcome(outcome);
        // No outcome, or still "started", means that the rollback did not finish. It is reported
        // as a failed restore, and the backup stays.
        if (!read || read->step == "started") {
            read = Outcome{"error restore", {}};
        }
    }
    std::error_code ec;
    // Removed so that the next start does not report the same run again.
    std::filesystem::remove(outcome, ec);
    // "copied" counts as a success just like "ok". After an error the backup is not removed here.
    if (read->step == "ok" || read->step == "copied") {
        std::filesystem::remove_all(backup, ec);
        return std::nullopt;
    }
    return outcome_text(*read, backup);
}

}  // namespace vozor::update
