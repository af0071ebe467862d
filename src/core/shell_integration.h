#pragma once

// Autostart at sign-in and the desktop launcher. Run on the caller's thread; they share no
// state. Failures change nothing and are only told to the caller.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vozor {

// The running program's full path (/proc/self/exe); nullopt when it cannot be determined.
std::optional<std::filesystem::path> current_executable();

// On: the autostart entry "HelpDesk Vozor Client" runs the quoted `executable`; off: the
// entry is removed (a missing entry is fine).
bool set_autostart(bool enabled, const std::filesystem::path& executable);

// "Vozor Help Desk" launcher for the running program in the user's desktop folder
// (XDG_DESKTOP_DIR, else ~/Desktop), left alone when it already launches this program,
// re-pointed when it launches another. Nothing is made when the folder does not exist.
bool ensure_desktop_shortcut();
bool ensure_desktop_shortcut(const std::filesystem::path& executable,
                             const std::filesystem::path& desktop);

}  // namespace vozor
