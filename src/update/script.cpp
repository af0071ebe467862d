#include "update/script.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>

#include "update/folders.h"

extern char** environ;

namespace vozor::update {

const std::string_view kUpdateScript = R"SCRIPT(#!/bin/sh
# Replaces the program's files once it has ended. Every value is an argument:
# pid payload app exe download outcome backup wait file...
set -eu
set -f
pid=$1
payload=$2
app=$3
exe=$4
download=$5
outcome=$6
backup=$7
wait=$8
shift 8

report() {
    printf '%s\n' "$1" > "$outcome.tmp" && mv -f -- "$outcome.tmp" "$outcome"
}

backup_one() {
    t=$app/$1
    if [ -d "$t" ]; then
        return 0
    fi
    if [ -e "$t" ]; then
        b=$backup/files/$1
        mkdir -p -- "${b%/*}" && cp -p -- "$t" "$b"
    else
        a=$backup/absent/$1
        mkdir -p -- "${a%/*}" && : > "$a"
    fi
}

copy_one() {
    t=$app/$1
    if [ -d "$t" ]; then
        return 1
    fi
    mkdir -p -- "${t%/*}" &&
        cp -- "$payload/$1" "$t.update-new" &&
        chmod -- "$2" "$t.update-new" &&
        mv -f -- "$t.update-new" "$t"
}

restore_one() {
    t=$app/$1
    rm -f -- "$t.update-new"
    if [ -e "$backup/absent/$1" ]; then
        rm -f -- "$t"
    elif [ -f "$backup/files/$1" ]; then
        cp -p -- "$backup/files/$1" "$t.update-new" && mv -f -- "$t.update-new" "$t"
    fi
}

waited=0
while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge "$wait" ]; then
        report 'error wait'
        exit 1
    fi
    sleep 1
    waited=$((waited + 1))
done

step=
rm -rf -- "$backup"
mkdir -p -- "$backup/files" "$backup/absent" || step=backup
if [ -z "$step" ]; then
    for f in "$@"; do
        backup_one "$f" || { step=backup; break; }
    done
fi
if [ -z "$step" ]; then
    for f in "$@"; do
        mode=0644
        if [ "$f" = "$exe" ]; then
            mode=0755
        fi
        copy_one "$f" "$mode" || { step=copy; break; }
    done
    if [ -n "$step" ]; then
        for f in "$@"; do
            restore_one "$f" || step=restore
        done
    fi
fi

if [ -z "$step" ]; then
    report ok || :
else
    report "error $step" || :
fi
cd /
"$app/$exe" < /dev/null > /dev/null 2>&1 &
rm -rf -- "$payload"
if [ "$step" != restore ]; then
    rm -rf -- "$backup"
fi
rm -f -- "$download" "$0"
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

}  // namespace

std::vector<std::string> script_arguments(const ScriptRun& run) {
    std::vector<std::string> args = {
        "/bin/sh",
        run.script.native(),
        std::to_string(run.program_pid),
        run.payload.native(),
        run.app_folder.native(),
        run.executable_name,
        run.download.native(),
        run.outcome.native(),
        run.backup.native(),
        std::to_string(run.wait_seconds),
    };
    for (const std::filesystem::path& file : run.files) {
        args.push_back(file.native());
    }
    return args;
}

std::expected<void, std::string> write_update_script(const std::filesystem::path& path,
                                                     std::string_view text) {
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0700)};
    if (file.fd < 0) {
        return std::unexpected("Не удалось создать скрипт обновления: " + system_error_text(errno));
    }
    while (!text.empty()) {
        const ssize_t n = ::write(file.fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::unexpected("Не удалось записать скрипт обновления: " +
                                   system_error_text(n < 0 ? errno : EIO));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fchmod(file.fd, 0700) != 0) {
        return std::unexpected("Не удалось записать скрипт обновления: " +
                               system_error_text(errno));
    }
    return {};
}

std::expected<void, std::string> start_update_script(const ScriptRun& run,
                                                     const std::filesystem::path& working_folder) {
    const std::vector<std::string> args = script_arguments(run);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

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
    const int error = ::posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        return std::unexpected("Не удалось запустить обновление: " + system_error_text(error));
    }
    return {};
}

std::optional<std::string> take_update_outcome(const std::filesystem::path& outcome) {
    std::ifstream in(outcome, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    in.close();
    std::error_code ec;
    std::filesystem::remove(outcome, ec);
    if (line == "ok") {
        return std::nullopt;
    }
    const std::string step = line.starts_with("error ") ? line.substr(6) : std::string();
    std::string what;
    if (step == "wait") {
        what = "программа не завершилась вовремя, файлы не заменены.";
    } else if (step == "backup") {
        what = "не удалось сохранить копию прежних файлов, файлы не заменены.";
    } else if (step == "copy") {
        what = "не удалось заменить файлы программы, прежняя версия восстановлена.";
    } else if (step == "restore") {
        what =
            "не удалось заменить файлы программы и восстановить прежние; их копия "
            "осталась в каталоге обновлений.";
    } else {
        what = "неизвестный результат.";
    }
    return "Обновление не установлено: " + what;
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
