/*
 * Finds the running program's path and hands it, with the target folder, to the platform functions
 * that write the autostart entry and the launcher.
 */
#include "core/shell_integration.h"

#include <system_error>

#include "platform/desktop_entry.h"
#include "platform/system_info.h"

namespace vozor {

std::optional<std::filesystem::path> current_executable() {
    // With an error code, a failed read of the link comes back as nullopt instead of an exception.
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) {
        return std::nullopt;
    }
    return path;
}

bool set_autostart(bool enabled, const std::filesystem::path& executable) {
    return platform::set_autostart_entry(enabled, executable);
}

bool ensure_desktop_shortcut() {
    const auto executable = current_executable();
    // An unknown path gives false before the desktop folder is even looked up.
    return executable && ensure_desktop_shortcut(*executable, platform::desktop_dir());
}

bool ensure_desktop_shortcut(const std::filesystem::path& executable,
                             const std::filesystem::path& desktop) {
    return platform::ensure_desktop_launcher(desktop, executable);
}

}  // namespace vozor
