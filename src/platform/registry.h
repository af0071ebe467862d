#pragma once

// Per-user typed value store standing in for the registry key "Software\HelpDeskVozorClient"
// and its subkeys. Each key is one file in the store's root folder (mode 0700); a file
// (mode 0600) is always replaced whole, so readers see either the old or the new key.
// Writers take the store's lock, a file beside the root folder that every process of the
// user locks, so a read and the write that follows it are one step for all of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vozor::platform {

// Text as stored: UTF-8 bytes, not checked, NULs kept.
struct TextValue {
    std::string text;
    bool operator==(const TextValue&) const = default;
};
struct MultiTextValue {
    std::vector<std::string> items;
    bool operator==(const MultiTextValue&) const = default;
};
struct DwordValue {
    std::uint32_t value = 0;
    bool operator==(const DwordValue&) const = default;
};
struct QwordValue {
    std::uint64_t value = 0;
    bool operator==(const QwordValue&) const = default;
};
struct BinaryValue {
    std::string bytes;
    bool operator==(const BinaryValue&) const = default;
};

using RegValue = std::variant<TextValue, MultiTextValue, DwordValue, QwordValue, BinaryValue>;
using KeyValues = std::map<std::string, RegValue, std::less<>>;

// The key "Software\HelpDeskVozorClient" itself.
inline constexpr std::string_view kRootKey = "";
// Its subkey "Session".
inline constexpr std::string_view kSessionKey = "Session";

// Thread-safe; one instance per root folder in a process.
class Registry {
public:
    explicit Registry(std::filesystem::path root);

    // $XDG_CONFIG_HOME/HelpDeskVozorClient (default ~/.config/HelpDeskVozorClient).
    static std::filesystem::path default_root();

    const std::filesystem::path& root() const { return root_; }

    // The values of `key` (kRootKey or a subkey name of letters and digits); nullopt when the
    // key does not exist or cannot be read.
    std::optional<KeyValues> open_key(std::string_view key) const;

    // Creates the key when missing, then sets `values` in it, keeping its other values.
    // False when nothing could be written (the key then stays as it was).
    bool set_values(std::string_view key, const KeyValues& values);

    // Reads `key` and sets the values that `change` gives for it, in one step under the
    // store's lock: no other writer, in this process or another, comes between the two.
    // `change` gets the key's values (nullopt when it does not exist or cannot be read) and
    // must not call the registry. An empty result writes nothing. False when something was to
    // be written and could not be.
    using KeyChange = std::function<KeyValues(const std::optional<KeyValues>& current)>;
    bool update_values(std::string_view key, const KeyChange& change);

    // Removes the root folder with every key in it. True when it is gone afterwards.
    bool delete_tree();

    // The file that holds `key`; empty for a key name that is not allowed.
    std::filesystem::path key_file(std::string_view key) const;

    // The file whose lock is the store's lock: "<root>.lock", beside the root folder so that
    // a reset, which removes the folder, keeps it.
    std::filesystem::path lock_file() const;

private:
    std::filesystem::path root_;
    std::mutex write_mutex_;
};

// The file form of one key, exposed for tests of the format.
std::string encode_key(const KeyValues& values);
std::optional<KeyValues> decode_key(std::string_view bytes);

}  // namespace vozor::platform
