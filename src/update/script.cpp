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

#include "update/folders.h"

extern char** environ;

namespace vozor::update {

const std::string_view kUpdateScript = R"SCRIPT(#!/bin/sh
# Replaces the program's files once it has ended, or rolls back a run that was cut short.
#   run PID PAYLOAD APP EXE DOWNLOAD OUTCOME BACKUP WAIT LIST LOCK
#   restore APP BACKUP OUTCOME
# LIST has a line per item, "f MODE PATH" (MODE 0755, 0644 or keep) or "d - PATH", each
# PATH relative to PAYLOAD and APP. OUTCOME holds the step reached: started, copied, ok, or
# "error STEP" and, on the next line, the path it stopped at. BACKUP keeps a copy of every
# file that is replaced and a journal of each change, noted before it is made.
set -uf
PATH=/usr/bin:/bin:/usr/sbin:/sbin
export PATH
umask 022

report() {
    r_tmp=$(mktemp -- "$outcome.XXXXXX") || return 1
    if printf '%s\n' "$@" > "$r_tmp" && mv -fT -- "$r_tmp" "$outcome"; then
        return 0
    fi
    rm -f -- "$r_tmp"
    return 1
}

note() {
    printf '%s\n' "$1" >> "$backup/journal"
}

fail() {
    step=$1
    failed=$2
}

# Splits a line of the list into kind, mode, rel and parent.
item() {
    kind=${1%% *}
    i_rest=${1#* }
    mode=${i_rest%% *}
    rel=${i_rest#* }
    parent=
    case $rel in */*) parent=${rel%/*} ;; esac
}

# Walks the folders of $1, relative to the application: each one that exists must be a
# folder, not a link. With "make" the missing ones are created, each noted first.
folders() {
    f_rest=$1
    f_path=
    while [ -n "$f_rest" ]; do
        case $f_rest in
            */*) f_part=${f_rest%%/*}; f_rest=${f_rest#*/} ;;
            *) f_part=$f_rest; f_rest= ;;
        esac
        f_path=${f_path:+$f_path/}$f_part
        if [ -L "$app/$f_path" ]; then
            return 1
        elif [ -d "$app/$f_path" ]; then
            :
        elif [ -e "$app/$f_path" ]; then
            return 1
        elif [ "$2" = make ]; then
            note "mkdir $f_path" && mkdir -- "$app/$f_path" || return 1
        else
            return 0
        fi
    done
}

# A file goes where there is nothing or a regular file, a folder where there is nothing or
# a folder; never through a link.
fits() {
    [ ! -L "$app/$2" ] || return 1
    [ -e "$app/$2" ] || return 0
    if [ "$1" = d ]; then [ -d "$app/$2" ]; else [ -f "$app/$2" ]; fi
}

# Checks every target and copies each file that will be replaced into the backup.
prepare() {
    while IFS= read -r line; do
        item "$line"
        if ! folders "$parent" check || ! fits "$kind" "$rel"; then
            fail target "$rel"
            return 1
        fi
        if [ "$kind" = f ] && [ -e "$app/$rel" ]; then
            b=$backup/files/$rel
            if ! mkdir -p -- "${b%/*}" || ! cp -p -- "$app/$rel" "$b"; then
                fail backup "$rel"
                return 1
            fi
        fi
    done < "$list"
}

# Puts every item in place; a file through a fresh name beside its target.
install_items() {
    while IFS= read -r line; do
        item "$line"
        if [ "$kind" = d ]; then
            folders "$rel" make || { fail copy "$rel"; return 1; }
            continue
        fi
        folders "$parent" make || { fail copy "$rel"; return 1; }
        fits f "$rel" || { fail target "$rel"; return 1; }
        t=$app/$rel
        if [ "$mode" = keep ]; then
            mode=0644
            if [ -f "$t" ] && [ -x "$t" ]; then mode=0755; fi
        fi
        change=create
        if [ -e "$t" ]; then change=replace; fi
        if tmp=$(mktemp -- "${t%/*}/.update-XXXXXX") && note "temp ${tmp#"$app"/}" &&
            note "$change $rel" && cp -- "$payload/$rel" "$tmp" &&
            chmod -- "$mode" "$tmp" && mv -fT -- "$tmp" "$t"; then
            continue
        fi
        fail copy "$rel"
        return 1
    done < "$list"
}

# Puts the backup of $1 back, through a fresh name beside it.
put_back() {
    p_target=$app/$1
    [ -f "$backup/files/$1" ] && [ ! -L "$p_target" ] || return 1
    p_tmp=$(mktemp -- "${p_target%/*}/.update-XXXXXX") || return 1
    if cp -p -- "$backup/files/$1" "$p_tmp" && mv -fT -- "$p_tmp" "$p_target"; then
        return 0
    fi
    rm -f -- "$p_tmp"
    return 1
}

# Undoes what the journal notes: new and temporary files go, replaced ones come back, then
# the new folders go, deepest first. Running it again does no harm.
rollback() {
    [ -f "$backup/journal" ] || return 0
    r_ok=0
    : > "$backup/folders" || return 1
    while IFS= read -r line; do
        r_path=${line#* }
        case $line in
            "temp "* | "create "*) rm -f -- "$app/$r_path" || r_ok=1 ;;
            "replace "*) put_back "$r_path" || r_ok=1 ;;
            "mkdir "*) printf '%s\n' "$r_path" >> "$backup/folders" || r_ok=1 ;;
        esac
    done < "$backup/journal"
    LC_ALL=C sort -r -o "$backup/folders" -- "$backup/folders" || return 1
    while IFS= read -r r_path; do
        rmdir -- "$app/$r_path" 2>/dev/null || [ ! -e "$app/$r_path" ] || r_ok=1
    done < "$backup/folders"
    return $r_ok
}

case ${1-} in
restore)
    app=$2 backup=$3 outcome=$4
    if rollback; then
        rm -rf -- "$backup"
        report 'error interrupted'
    else
        report 'error restore'
    fi
    exit
    ;;
run) ;;
*) exit 2 ;;
esac

pid=$2 payload=$3 app=$4 exe=$5 download=$6 outcome=$7 backup=$8 wait=$9
list=${10} lock=${11}

waited=0
while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge "$wait" ]; then
        report 'error wait'
        exit 1
    fi
    sleep 1
    waited=$((waited + 1))
done

# Held until the program starts again, so that its start-up does not roll back a run that
# is still going.
if command exec 9>> "$lock"; then
    flock -x 9 || :
fi

step=
failed=
own=
# The backup of a run that did not end well is kept, under another name.
if [ -e "$backup" ] || [ -L "$backup" ]; then
    aside=$(mktemp -d -- "$backup.XXXXXX") && mv -fT -- "$backup" "$aside" || step=backup
fi
[ -n "$step" ] || report started || step=backup
if [ -z "$step" ]; then
    if mkdir -- "$backup"; then
        own=1
        if ! printf '%s' "$app" > "$backup/app" || ! : > "$backup/journal"; then
            step=backup
        elif ! prepare; then
            :
        elif install_items; then
            report copied || :
        elif ! rollback; then
            step=restore
        fi
    else
        step=backup
    fi
fi
if [ -n "$own" ] && [ "$step" != restore ]; then
    rm -rf -- "$backup"
fi
if [ -z "$step" ]; then
    report ok || :
else
    report "error $step" "$failed" || :
fi
exec 9>&-
cd /
"$app/$exe" < /dev/null > /dev/null 2>&1 &
rm -rf -- "$payload"
rm -f -- "$download" "$list" "$0"
)SCRIPT";

namespace {

// Single quotes as PowerShell reads them: the apostrophe and U+2018 to U+201B.
std::string powershell_quoted(std::string_view value) {
    const std::string text = lossy_utf8(value);
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\'') {
            out += "''";
            continue;
        }
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const unsigned char last = static_cast<unsigned char>(text[i + 2]);
            if (last >= 0x98 && last <= 0x9B) {
                const std::string mark = text.substr(i, 3);
                out += mark + mark;
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    out += "'";
    return out;
}

// Writes `text` as a new file at `path`, after removing whatever had that name.
struct FreshFileError {
    bool created;  // the file was made; writing it failed
    int error;
};

std::expected<void, FreshFileError> write_fresh_file(const std::filesystem::path& path,
                                                     std::string_view text, mode_t mode) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(FreshFileError{false, errno});
    }
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (file.fd < 0) {
        return std::unexpected(FreshFileError{false, errno});
    }
    while (!text.empty()) {
        const ssize_t n = ::write(file.fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::unexpected(FreshFileError{true, n < 0 ? errno : EIO});
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fchmod(file.fd, mode) != 0) {
        return std::unexpected(FreshFileError{true, errno});
    }
    return {};
}

// Starts /bin/sh with `args` as a session of its own; the error is errno.
std::expected<pid_t, int> spawn_shell(const std::vector<std::string>& args,
                                      const std::filesystem::path& working_folder) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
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
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int error =
        ::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        return std::unexpected(error);
    }
    return child;
}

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
    if (!std::filesystem::exists(backup / "app", ec) ||
        !std::filesystem::exists(backup / "journal", ec)) {
        // Cut short before the first change.
        std::filesystem::remove_all(backup, ec);
        (void)write_fresh_file(outcome, "error interrupted\n", 0600);
        return;
    }
    const std::string app = read_whole(backup / "app");
    const std::filesystem::path script = folder / kScriptName;
    if (!write_fresh_file(script, kUpdateScript, 0700)) {
        return;
    }
    const auto child = spawn_shell(
        {"/bin/sh", script.native(), "restore", app, backup.native(), outcome.native()}, folder);
    if (child) {
        int status = 0;
        while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::unlink(script.c_str());
}

std::string outcome_text(const Outcome& outcome, const std::filesystem::path& backup) {
    const std::string name = lossy_utf8(outcome.path);
    const std::string_view step =
        outcome.step.starts_with("error ") ? std::string_view(outcome.step).substr(6) : "";
    std::string what;
    if (step == "wait") {
        what = "программа не завершилась вовремя, файлы не заменены.";
    } else if (step == "backup") {
        what = "не удалось сохранить копию прежних файлов, файлы не заменены.";
    } else if (step == "target") {
        what = "«" + name + "» в каталоге программы — ссылка, каталог или особый файл; " +
               "прежняя версия сохранена.";
    } else if (step == "copy") {
        what = name.empty() ? std::string("не удалось заменить файлы программы")
                            : "не удалось записать «" + name + "»";
        what += ", прежняя версия восстановлена.";
    } else if (step == "interrupted") {
        return "Обновление прервано, прежняя версия восстановлена.";
    } else if (step == "restore") {
        what =
            "не удалось заменить файлы программы и восстановить прежние; их копия "
            "осталась в каталоге обновлений: " +
            lossy_utf8(backup.native()) + ".";
    } else {
        what = "неизвестный результат.";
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
    std::sort(items.begin(), items.end(), [&](const PayloadItem& a, const PayloadItem& b) {
        const bool a_exe = !a.folder && a.path == executable_name;
        const bool b_exe = !b.folder && b.path == executable_name;
        return a_exe != b_exe ? a_exe : a.path < b.path;
    });
    std::string list;
    for (const PayloadItem& item : items) {
        const std::string& path = item.path.native();
        if (path.find('\n') != std::string::npos) {
            return std::unexpected("Не удалось подготовить обновление: в имени «" +
                                   lossy_utf8(path) + "» перевод строки");
        }
        if (item.folder) {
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
        const std::string_view name = text.substr(0, text.find('='));
        if (name.size() == text.size()) {
            continue;
        }
        const bool listed =
            std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
        // Settings, not search paths for code.
        const bool setting =
            starts_with_any(name, {"LC_", "XDG_", "QT_"}) && !name.ends_with("_PATH");
        if (listed || setting) {
            kept.emplace_back(text);
        }
    }
    return kept;
}

std::expected<void, std::string> write_update_script(const std::filesystem::path& path,
                                                     std::string_view text) {
    if (auto written = write_fresh_file(path, text, 0700); !written) {
        return std::unexpected((written.error().created
                                    ? "Не удалось записать скрипт обновления: "
                                    : "Не удалось создать скрипт обновления: ") +
                               system_error_text(written.error().error));
    }
    return {};
}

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
    Fd lock{::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (lock.fd >= 0 && ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return std::nullopt;  // a run is under way
    }
    std::optional<Outcome> read = read_outcome(outcome);
    if (!read) {
        return std::nullopt;
    }
    if (read->step == "started") {
        roll_back_interrupted_run(folder, backup, outcome);
        read = read_outcome(outcome);
        if (!read || read->step == "started") {
            read = Outcome{"error restore", {}};
        }
    }
    std::error_code ec;
    std::filesystem::remove(outcome, ec);
    if (read->step == "ok" || read->step == "copied") {
        std::filesystem::remove_all(backup, ec);
        return std::nullopt;
    }
    return outcome_text(*read, backup);
}

std::string build_powershell_script(std::string_view payload, std::string_view app_folder,
                                    std::string_view executable_name, std::string_view download) {
    const std::string lines[] = {
        "$ErrorActionPreference = \"SilentlyContinue\"",
        "$payload = " + powershell_quoted(payload),
        "$appDir = " + powershell_quoted(app_folder),
        "$exe = " + powershell_quoted(executable_name),
        "$exePath = Join-Path $appDir $exe",
        "$download = " + powershell_quoted(download),
        "$procName = [IO.Path]::GetFileNameWithoutExtension($exe)",
        "while (Get-Process -Name $procName -ErrorAction SilentlyContinue) { Start-Sleep "
        "-Seconds 2 }",
        "if (Test-Path (Join-Path $payload $exe)) {",
        "  Copy-Item -Force (Join-Path $payload $exe) $exePath",
        "} else {",
        "  $exeFile = Get-ChildItem -Path $payload -Filter *.exe | Select-Object -First 1",
        "  if ($exeFile) { Copy-Item -Force $exeFile.FullName $exePath }",
        "}",
        "Copy-Item -Force -Recurse (Join-Path $payload '*') $appDir",
        "Start-Process -FilePath $exePath",
        "Remove-Item -Recurse -Force $payload",
        "Remove-Item -Force $download",
        "Remove-Item -Force $MyInvocation.MyCommand.Path",
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace vozor::update
