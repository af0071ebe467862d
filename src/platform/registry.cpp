/*
 * Keeps named, typed values in one text file per key under a root folder. encode_key and
 * decode_key turn a value map into file bytes and back, so a change to the format has to be made
 * in both. Reads go straight to the key's file, while writes and delete_tree first take
 * write_mutex_ and then a StoreLock, to keep threads and other processes apart. A write reads the
 * current values, merges the change over them and writes the key out whole.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/app_folders.h"
#include "platform/atomic_file.h"
#include "platform/system_info.h"

namespace vozor::platform {
namespace {

// File layout, one record a line:
//   HelpDeskVozorClient key 1
//   <type> <name> =<field> ...
//   end
// Names and text fields are percent-escaped (control bytes, space, DEL and "%"), so a line
// never holds a space or a line feed of its own. Numbers are decimal, binary data is hex.
constexpr std::string_view kHeader = "HelpDeskVozorClient key 1";
constexpr std::string_view kTrailer = "end";

constexpr char kHex[] = "0123456789abcdef";

// "a b%" becomes "a%20b%25". Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable;
// without the cast to unsigned char they could compare as negative and be taken for control bytes.
void escape_into(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        } else {
            out += ch;
        }
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: at i = 0, "%20" has size 3 and passes, while "%2"
        // has size 2 and is refused.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int hi = hex_digit(text[i + 1]);
        const int lo = hex_digit(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Two digits make one byte, so an odd length is refused: "0aff" gives the bytes 10 and 255. Empty
// text gives empty data.
std::optional<std::string> unhex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hex_digit(text[i]);
        const int lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Accepts the text only when the number fills it whole: "12x", an empty field and a value out of
// T's range are refused. For 32 bits 4294967295 still passes and 4294967296 fails.
template <class T>
std::optional<T> parse_number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Keeps empty parts: n separators give n + 1 parts, and empty text gives one empty part. The views
// point into `text`, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::optional<RegValue> decode_value(std::string_view type,
                                     const std::vector<std::string_view>& fields) {
    // The one type with a free number of fields: none is an empty list, while a single empty field
    // is a list holding one empty string.
    if (type == "multi_sz") {
        MultiTextValue multi;
        for (const auto field : fields) {
            auto item = unescape(field);
            if (!item) {
                return std::nullopt;
            }
            multi.items.push_back(std::move(*item));
        }
        return multi;
    }
    if (fields.size() != 1) {
        return std::nullopt;
    }
    const std::string_view field = fields.front();
    if (type == "sz") {
        auto text = unescape(field);
        return text ? std::optional<RegValue>(TextValue{std::move(*text)}) : std::nullopt;
    }
    if (type == "dword") {
        auto n = parse_number<std::uint32_t>(field);
        return n ? std::optional<RegValue>(DwordValue{*n}) : std::nullopt;
    }
    if (type == "qword") {
        auto n = parse_number<std::uint64_t>(field);
        return n ? std::optional<RegValue>(QwordValue{*n}) : std::nullopt;
    }
    if (type == "binary") {
        auto bytes = unhex(field);
        return bytes ? std::optional<RegValue>(BinaryValue{std::move(*bytes)}) : std::nullopt;
    }
    return std::nullopt;
}

// The store's lock for as long as it lives. Without a lock file (a folder that cannot be
// made) the store goes on unlocked between processes.
class StoreLock {
public:
    // Waits until the lock is free. flock counts per opening of the file, so a second StoreLock on
    // it in the same process waits as well.
    explicit StoreLock(const std::filesystem::path& file) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// ASCII letters and digits only, so a key can hold no slash or dot and its file stays directly in
// the root. The empty name passes, and key_file gives it a fixed file name.
bool valid_key_name(std::string_view key) {
    for (const char c : key) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A text value "x y" named "Name" gives the line "sz Name =x%20y". The "=" before each field keeps
// an empty one visible.
std::string encode_key(const KeyValues& values) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [name, value] : values) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, TextValue>) {
                    out += "sz ";
                } else if constexpr (std::is_same_v<V, MultiTextValue>) {
                    out += "multi_sz ";
                } else if constexpr (std::is_same_v<V, DwordValue>) {
                    out += "dword ";
                } else if constexpr (std::is_same_v<V, QwordValue>) {
                    out += "qword ";
                } else {
                    out += "binary ";
                }
                escape_into(out, name);
                if constexpr (std::is_same_v<V, TextValue>) {
                    out += " =";
                    escape_into(out, v.text);
                } else if constexpr (std::is_same_v<V, MultiTextValue>) {
                    for (const auto& item : v.items) {
                        out += " =";
                        escape_into(out, item);
                    }
                } else if constexpr (std::is_same_v<V, DwordValue> ||
                                     std::is_same_v<V, QwordValue>) {
                    out += " =";
                    out += std::to_string(v.value);
                } else {
                    out += " =";
                    for (const char ch : v.bytes) {
                        const auto c = static_cast<unsigned char>(ch);
                        out += kHex[c >> 4];
                        out += kHex[c & 0xf];
                    }
                }
            },
            value);
        out += '\n';
    }
    out += kTrailer;
    out += '\n';
    return out;
}

std::optional<KeyValues> decode_key(std::string_view bytes) {
    if (!bytes.ends_with('\n')) {
        return std::nullopt;
    }
    // Otherwise the final line feed would make split return an empty last part in place of the
    // trailer.
    bytes.remove_suffix(1);
    const auto lines = split(bytes, '\n');
    if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kTrailer) {
        return std::nullopt;
    }
    KeyValues values;
    // Runs over the lines between header and trailer. One bad record refuses the whole key, so a
    // caller never gets half of it; of two records with the same name the later wins.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const auto parts = split(lines[i], ' ');
        if (parts.size() < 2) {
            return std::nullopt;
        }
        auto name = unescape(parts[1]);
        if (!name || name->empty()) {
            return std::nullopt;
        }
        std::vector<std::string_view> fields;
        for (std::size_t j = 2; j < parts.size(); ++j) {
            if (!parts[j].starts_with('=')) {
                return std::nullopt;
            }
            fields.push_back(parts[j].substr(1));
        }
        auto value = decode_value(parts[0], fields);
        if (!value) {
            return std::nullopt;
        }
        values.insert_or_assign(std::move(*name), std::move(*value));
    }
    return values;
}

Registry::Registry(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path Registry::default_root() {
    return config_home() / kSettingsFolder;
}

std::filesystem::path Registry::key_file(std::string_view key) const {
    if (!valid_key_name(key)) {
        return {};
    }
    return root_ /
           (key.empty() ? std::string("HelpDeskVozorClient.key") : std::string(key) + ".key");
}

// Takes neither lock, so update_values can call it while holding both. A bad name, a missing file
// and damaged content all give the same nullopt.
std::optional<KeyValues> Registry::open_key(std::string_view key) const {
    const auto file = key_file(key);
    if (file.empty()) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return decode_key(bytes);
}

// The lock file lies beside the root, not in it, so delete_tree can empty the root without
// removing the lock it holds. "/a/b" and "/a/b/" both give "/a/b.lock": a trailing slash leaves no
// file name, and parent_path drops it.
std::filesystem::path Registry::lock_file() const {
    std::filesystem::path file = root_;
    if (!file.has_filename()) {
        file = file.parent_path();
    }
    file += ".lock";
    return file;
}

bool Registry::set_values(std::string_view key, const KeyValues& values) {
    return update_values(key, [&values](const std::optional<KeyValues>&) { return values; });
}

// Reading, changing and writing happen under both locks, so another writer that holds to them
// cannot slip in between and lose its change. `change` runs with the locks held and must not write
// to or delete the same store, or it would wait for itself.
bool Registry::update_values(std::string_view key, const KeyChange& change) {
    const auto file = key_file(key);
    if (file.empty()) {
        return false;
    }
    std::lock_guard lock(write_mutex_);
    const StoreLock store_lock(lock_file());
    const std::optional<KeyValues> current = open_key(key);
    const KeyValues values = change(current);
    // With an empty result `change` declines to write: the key's file stays as it was, and that
    // counts as success.
    if (values.empty()) {
        return true;
    }
    if (!create_dir_with_mode(root_)) {
        return false;
    }
    // A key whose file is unreadable is replaced by the new values alone.
    KeyValues merged = current.value_or(KeyValues{});
    // Names that the change leaves out keep their values: {A=1, B=2} with {B=3, C=4} gives {A=1,
    // B=3, C=4}. No value can be removed this way.
    for (const auto& [name, value] : values) {
        merged.insert_or_assign(name, value);
    }
    return write_file_atomically(file, encode_key(merged), 0600);
}

bool Registry::delete_tree() {
    std::lock_guard lock(write_mutex_);
    const StoreLock store_lock(lock_file());
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status sees the link itself, status what it leads to. A link to nothing therefore
    // passes the first test and fails the second.
    const auto link = fs::symlink_status(root_, ec);
    if (link.type() == fs::file_type::not_found) {
        return true;
    }
    if (!fs::is_directory(fs::status(root_, ec))) {
        return false;
    }
    // remove_all on a link would delete the link alone and leave the folder behind it full, hence
    // the separate way below.
    if (!fs::is_symlink(link)) {
        fs::remove_all(root_, ec);
        return !ec && !fs::exists(fs::symlink_status(root_, ec));
    }
    // A root that links to a folder elsewhere: the link stays, everything in it goes.
    for (const auto& entry : fs::directory_iterator(root_, ec)) {
        fs::remove_all(entry.path(), ec);
        if (ec) {
            return false;
        }
    }
    // A folder that could not be opened skips the loop and shows up here in `ec`; is_empty also
    // catches entries added meanwhile.
    return !ec && fs::is_empty(root_, ec);
}

}  // namespace vozor::platform
