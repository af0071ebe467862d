/*
 * Finds the user's name, the machine's name and the user's folders, asking the environment before
 * the system where both can answer. The folder lookups build on each other: downloads_dir and
 * desktop_dir ask user_dir, which reads a file under config_home, which in turn falls back on
 * home_dir. Nothing is kept between calls; even the buffer for the account record belongs to the
 * caller.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace vozor::platform {
namespace {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// The strings in the returned entry point into `buffer`, so the buffer must outlive every use of
// them. An account record too big for the 16384 bytes makes getpwuid_r fail, which callers see as
// no account.
std::optional<passwd> account(std::vector<char>& buffer) {
    passwd entry{};
    passwd* found = nullptr;
    buffer.assign(16384, '\0');
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return entry;
}

// The value of one `NAME="..."` line: the text between the quotes, with backslash escapes
// taken literally; nullopt when the line is not of that form.
std::optional<std::string> quoted_value(std::string_view rest) {
    if (rest.empty() || rest.front() != '"') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        // The character after a backslash is copied without being examined, so \" does not end the
        // value: "a\"b" yields a"b.
        if (c == '\\' && i + 1 < rest.size()) {
            out += rest[++i];
        } else if (c == '"') {
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string computer_name() {
    if (auto name = env_text("COMPUTERNAME")) {
        return *name;
    }
    char host[HOST_NAME_MAX + 1] = {};
    // Offering one byte less keeps the final zero, so a name cut to fit still ends.
    if (gethostname(host, sizeof host - 1) != 0) {
        return {};
    }
    return host;
}

std::string user_name() {
    if (auto name = env_text("USERNAME")) {
        return *name;
    }
    std::vector<char> buffer;
    if (auto entry = account(buffer); entry && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    if (auto name = env_text("LOGNAME")) {
        return *name;
    }
    return env_text("USER").value_or(std::string{});
}

std::filesystem::path home_dir() {
    if (auto home = env_text("HOME")) {
        return *home;
    }
    std::vector<char> buffer;
    if (auto entry = account(buffer); entry && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path config_home() {
    if (auto dir = env_text("XDG_CONFIG_HOME")) {
        std::filesystem::path path(*dir);
        if (path.is_absolute()) {
            return path;
        }
    }
    return home_dir() / ".config";
}

std::optional<std::filesystem::path> user_dir(const std::string& name) {
    std::ifstream in(config_home() / "user-dirs.dirs");
    if (!in) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> result;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view view(line);
        while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) {
            view.remove_prefix(1);
        }
        // The '=' must follow at once, so that a longer key with the same beginning, such as
        // XDG_DESKTOP_DIR_OLD, is not taken for XDG_DESKTOP_DIR.
        if (!view.starts_with(name) || view.substr(name.size()).substr(0, 1) != "=") {
            continue;
        }
        auto value = quoted_value(view.substr(name.size() + 1));
        if (!value) {
            continue;
        }
        constexpr std::string_view kHome = "$HOME";
        if (*value == kHome) {
            result = home_dir();
        } else if (value->starts_with("$HOME/")) {
            // The +1 drops the slash too: with home /home/u, "$HOME/Docs" joins "Docs" to give
            // /home/u/Docs, while joining "/Docs" would replace the home folder.
            result = home_dir() / value->substr(kHome.size() + 1);
        } else if (!value->empty() && value->front() == '/') {
            result = std::filesystem::path(*value);
        }
        // The last usable entry wins, as when the file is sourced.
    }
    return result;
}

std::filesystem::path downloads_dir() {
    return user_dir("XDG_DOWNLOAD_DIR").value_or(home_dir() / "Downloads");
}

std::filesystem::path desktop_dir() {
    return user_dir("XDG_DESKTOP_DIR").value_or(home_dir() / "Desktop");
}

}  // namespace vozor::platform
