#pragma once

// XDG desktop entries that stand in for the autostart Run value and the desktop shortcut.
// Every value is written with Desktop Entry quoting and escaping, so no path character can
// change what the entry runs; nothing is built for a shell.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vozor::platform {

// File name of the autostart entry in $XDG_CONFIG_HOME/autostart.
inline constexpr std::string_view kAutostartFileName = "helpdesk-vozor-client.desktop";
// File name of the launcher on the desktop.
inline constexpr std::string_view kLauncherFileName = "Vozor Help Desk.desktop";

// One argument of an Exec line: in double quotes, with '"', '`', '$' and '\' preceded by a
// backslash and '%' doubled.
std::string exec_quote(std::string_view argument);

// A string value as it goes into the file: '\\', '\n', '\t', '\r' escaped, a leading space
// as "\s". Text that is not UTF-8 has its bad bytes replaced by U+FFFD first.
std::string escape_value(std::string_view text);

// The program (first argument) of an Exec value as read from a file; nullopt when the value
// is not a well-formed command line.
std::optional<std::string> exec_program(std::string_view raw_exec_value);

// The raw value of `key` in the [Desktop Entry] group of the file; nullopt when the file or
// the key is missing.
std::optional<std::string> read_entry_value(const std::filesystem::path& file,
                                            std::string_view key);

// $XDG_CONFIG_HOME/autostart/helpdesk-vozor-client.desktop.
std::filesystem::path autostart_entry_path();

// On: writes the autostart entry running `executable` (the folder is created when missing).
// Off: removes the entry; a missing entry is fine. False when the change could not be made.
bool set_autostart_entry(bool enabled, const std::filesystem::path& executable);

// Makes "<desktop>/Vozor Help Desk.desktop" launch `executable` from its folder, unless it
// already does. Makes nothing when `desktop` is not an existing folder. The file is
// executable (0755), written whole. False when nothing valid is in place afterwards.
bool ensure_desktop_launcher(const std::filesystem::path& desktop,
                             const std::filesystem::path& executable);

}  // namespace vozor::platform
