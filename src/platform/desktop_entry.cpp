/*
 * Writes the autostart entry and the desktop launcher, and reads launchers back to see whether
 * they still fit. An Exec value is encoded in two layers: exec_quote makes the program one quoted
 * argument, then escape_value escapes the result as a string of the file format. Reading undoes
 * them in reverse: read_entry_value returns the raw text, and exec_program removes the escapes and
 * then the quotes. The two directions must be changed together, or ensure_desktop_launcher would
 * no longer recognise its own files.
 */
#include "platform/desktop_entry.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/system_info.h"
#include "platform/utf8.h"

namespace vozor::platform {
namespace {

std::string unescape_value(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        switch (const char next = raw[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // An unknown escape keeps its backslash, so the quoting layer still sees it.
                out += '\\';
                out += next;
        }
    }
    return out;
}

std::string launcher_text(const std::filesystem::path& executable) {
    const std::string exe = executable.string();
    const std::string dir =
        executable.has_parent_path() ? executable.parent_path().string() : std::string{};
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Vozor Help Desk\n";
    text += "Exec=" + escape_value(exec_quote(lossy_utf8(exe))) + "\n";
    if (!dir.empty()) {
        // Path is a plain string and not a command line, so it is escaped but not quoted.
        text += "Path=" + escape_value(dir) + "\n";
    }
    text += "Terminal=false\n";
    return text;
}

}  // namespace

// Inside the quotes these four characters need a backslash, and a percent sign is doubled because
// a single one starts a field code. The argument a$b 5% becomes "a\$b 5%%", and escape_value then
// doubles the backslash.
std::string exec_quote(std::string_view argument) {
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string escape_value(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    std::string out;
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Only a leading space needs the escape, since readers skip spaces after the
                // equals sign.
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Returns the first word of the command and ignores the arguments: "/opt/My App/run" %u, with its
// quotes, gives /opt/My App/run. An empty value or bad quoting gives nullopt.
std::optional<std::string> exec_program(std::string_view raw_exec_value) {
    const std::string line = unescape_value(raw_exec_value);
    std::string program;
    std::size_t i = 0;
    if (line.empty()) {
        return std::nullopt;
    }
    if (line[0] == '"') {
        for (i = 1; i < line.size(); ++i) {
            const char c = line[i];
            // Takes the next character as it is, so an escaped quote does not end the argument.
            if (c == '\\' && i + 1 < line.size()) {
                program += line[++i];
            } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
                program += '%';
                ++i;
            } else if (c == '"') {
                break;
            } else {
                program += c;
            }
        }
        if (i >= line.size()) {
            return std::nullopt;  // no closing quote
        }
        ++i;
        // The closing quote must end the word; "/opt/a"b is refused.
        if (i < line.size() && line[i] != ' ') {
            return std::nullopt;
        }
        return program;
    }
    for (; i < line.size() && line[i] != ' '; ++i) {
        if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            program += '%';
            ++i;
        } else {
            program += line[i];
        }
    }
    return program;
}

// Returns the first match in the main group, still escaped. Keys in other groups, such as those of
// extra actions, are skipped.
std::optional<std::string> read_entry_value(const std::filesystem::path& file,
                                            std::string_view key) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    bool in_group = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_group || !line.starts_with(key)) {
            continue;
        }
        std::string_view rest = std::string_view(line).substr(key.size());
        while (rest.starts_with(' ')) {
            rest.remove_prefix(1);
        }
        // The key matched only as a prefix so far; this rejects longer names such as Exec[ru] when
        // Exec is wanted.
        if (!rest.starts_with('=')) {
            continue;
        }
        rest.remove_prefix(1);
        while (rest.starts_with(' ')) {
            rest.remove_prefix(1);
        }
        return std::string(rest);
    }
    return std::nullopt;
}

std::filesystem::path autostart_entry_path() {
    return config_home() / "autostart" / kAutostartFileName;
}

bool set_autostart_entry(bool enabled, const std::filesystem::path& executable) {
    const auto file = autostart_entry_path();
    std::error_code ec;
    if (!enabled) {
        std::filesystem::remove(file, ec);
        // Removing a file that does not exist sets no error, so switching off twice succeeds.
        return !ec;
    }
    // An error here is not checked, because the write below fails when the folder is missing.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::string text =
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=HelpDesk Vozor Client\n";
    text += "Exec=" + escape_value(exec_quote(lossy_utf8(executable.string()))) + "\n";
    text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return write_file_atomically(file, text, 0644);
}

// Leaves a launcher alone when it starts this program and its owner may execute it. Otherwise, as
// after the program has moved, the file is written anew. The desktop folder itself is not created.
bool ensure_desktop_launcher(const std::filesystem::path& desktop,
                             const std::filesystem::path& executable) {
    std::error_code ec;
    if (!std::filesystem::is_directory(desktop, ec)) {
        return false;
    }
    const auto file = desktop / kLauncherFileName;
    if (auto exec = read_entry_value(file, "Exec")) {
        const auto program = exec_program(*exec);
        struct stat st {};
        const bool executable_file =
            ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
        // Compared in the lossy form because launcher_text writes the path that way; the raw path
        // might differ on each start.
        if (program && *program == lossy_utf8(executable.string()) && executable_file) {
            return true;
        }
    }
    return write_file_atomically(file, launcher_text(executable), 0755);
}

}  // namespace vozor::platform
