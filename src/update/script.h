#pragma once

// The update script: a fixed POSIX shell body that takes every value as a positional
// argument, run detached by /bin/sh once the program quits; and the PowerShell text of the
// Windows build. Plain C++.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vozor::update {

// Arguments, in order: the program's process id, the payload folder, the application
// folder, the executable's name, the download file, the outcome file, the backup folder,
// the seconds to wait for the program, then every payload file relative to the payload.
// It backs up what it replaces, copies each file beside its target and renames it over,
// restores the backup when a step fails, writes "ok" or "error <step>" (wait, backup,
// copy, restore) into the outcome file, starts the program and removes the payload, the
// download and itself.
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
    int wait_seconds = 60;
    std::vector<std::filesystem::path> files;  // relative to the payload, the executable first
};

// The argument list of /bin/sh for `run`, paths as raw bytes.
std::vector<std::string> script_arguments(const ScriptRun& run);

// Creates (mode 0700) or empties `path` and writes `text`. The error is the user's text.
std::expected<void, std::string> write_update_script(const std::filesystem::path& path,
                                                     std::string_view text);

// Starts /bin/sh with the script in a session of its own, standard streams on /dev/null,
// in `working_folder`, and does not wait for it.
std::expected<void, std::string> start_update_script(const ScriptRun& run,
                                                     const std::filesystem::path& working_folder);

// The outcome a script left in `outcome`, read and removed: the text to show for a failed
// run; none after a success or when there is no outcome.
std::optional<std::string> take_update_outcome(const std::filesystem::path& outcome);

// The Windows build's script: 19 lines, LF only, values in single quotes with every single
// quote mark doubled and bytes that are not UTF-8 shown as U+FFFD. The file carries a
// byte-order mark before this text.
std::string build_powershell_script(std::string_view payload, std::string_view app_folder,
                                    std::string_view executable_name, std::string_view download);

}  // namespace vozor::update
