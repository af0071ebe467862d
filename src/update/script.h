#pragma once

// The update script: a fixed POSIX shell body that takes every value as an argument, run
// detached by /bin/sh once the program quits, and the reading, at the next start, of what
// it left. Plain C++.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "update/archive.h"

namespace vozor::update {

// The file names in the updates folder.
inline constexpr std::string_view kScriptName = "apply-update.sh";
inline constexpr std::string_view kListName = "apply-update.list";
inline constexpr std::string_view kLockName = "apply-update.lock";
inline constexpr std::string_view kOutcomeName = "last-update-outcome";
inline constexpr std::string_view kBackupName = "backup";

// "run PID PAYLOAD APP EXE DOWNLOAD OUTCOME BACKUP WAIT LIST LOCK": waits up to WAIT
// seconds for the program to end, holds LOCK, checks every target (a link, a FIFO, a device
// or a folder in a file's place is refused before anything changes), backs up what it
// replaces, copies each file to a fresh name beside its target and renames it over, creates
// the folders one level at a time without following links, rolls every change back when a
// step fails, starts the program and removes the payload, the download, the list and itself.
// It writes each step it reaches into OUTCOME: "started", "copied", "ok", or "error STEP"
// (wait, backup, target, copy, restore) and the path it stopped at.
// "restore APP BACKUP OUTCOME": rolls back a run that was cut short.
extern const std::string_view kUpdateScript;

struct ScriptRun {
    std::filesystem::path script;
    pid_t program_pid = 0;
    std::filesystem::path payload;
    std::filesystem::path app_folder;
    std::string executable_name;
    std::filesystem::path download;
    std::filesystem::path outcome;
    std::filesystem::path backup;
    std::filesystem::path list;
    std::filesystem::path lock;
    int wait_seconds = 60;
};

// The script's list of what to put in place, one line per item, the executable first
// (always 0755), then by path: "f 0755 PATH", "f 0644 PATH", "f keep PATH" for a file the
// archive gives no mode (0755 if it replaces an executable), "d - PATH" for a folder. The
// error is the user's text (a path with a line feed has no line of its own).
std::expected<std::string, std::string> script_list(std::vector<PayloadItem> items,
                                                    std::string_view executable_name);

// The argument list of /bin/sh for `run`, paths as raw bytes.
std::vector<std::string> script_arguments(const ScriptRun& run);

// The environment of the script and of the program it starts: PATH fixed to the system
// folders, and of the rest only what a desktop program needs (home, user, locale, display,
// session bus, accessibility, certificates, proxies, XDG and Qt settings).
std::vector<std::string> script_environment(const char* const* environment);

// Writes `list` (script_list's) to `run.list`, then kUpdateScript to `run.script`, each as a
// new file (the list 0600, the script 0700): whatever was at that name goes first, so nothing
// is written through a link or a FIFO. The error is the user's text.
std::expected<void, std::string> write_update_script(const ScriptRun& run, std::string_view list);

// Starts /bin/sh with the script in a session of its own, standard streams on /dev/null,
// in `working_folder`, with script_environment, and does not wait for it.
std::expected<void, std::string> start_update_script(const ScriptRun& run,
                                                     const std::filesystem::path& working_folder);

// What the last script run left in `outcome` (in the updates folder), read and removed; a
// run that was cut short is rolled back first from the backup beside it. Returns the text to
// show for a run that did not install the update, none after a success, when there is no
// outcome, or while the lock file cannot be locked, by a run still under way or at all (it is
// read at a later start). Nothing is read, created or removed unless the folder passes
// open_updates_folder. May block while the rollback runs. Once at start-up.
std::optional<std::string> take_update_outcome(const std::filesystem::path& outcome);

}  // namespace vozor::update
