#pragma once

// Facts about the current user and machine. Any thread; each call reads the environment and
// the user-dirs file afresh, so a changed environment is seen at once.

#include <filesystem>
#include <optional>
#include <string>

namespace vozor::platform {

// COMPUTERNAME when set and not empty, else the host name; empty when neither is known.
std::string computer_name();

// USERNAME when set and not empty, else the login name of the effective user.
std::string user_name();

// HOME when set and not empty, else the home folder of the effective user's account.
std::filesystem::path home_dir();

// XDG_CONFIG_HOME when it holds an absolute path, else ~/.config.
std::filesystem::path config_home();

// An entry of $XDG_CONFIG_HOME/user-dirs.dirs ("XDG_DESKTOP_DIR", "XDG_DOWNLOAD_DIR", ...),
// with "$HOME/" expanded; nullopt when the file or the entry is missing or not a usable path.
// The file is read as data, never run by a shell.
std::optional<std::filesystem::path> user_dir(const std::string& name);

// XDG_DOWNLOAD_DIR, else ~/Downloads. The folder may not exist.
std::filesystem::path downloads_dir();

// XDG_DESKTOP_DIR, else ~/Desktop. The folder may not exist.
std::filesystem::path desktop_dir();

}  // namespace vozor::platform
