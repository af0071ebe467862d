#pragma once

// The central directory of a ZIP package, read by us whatever the locale, and checked whole
// before anything is unpacked: where it lies, each entry's name as UTF-8, its kind, its
// local header, and the declared total. Plain C++, worker thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vozor::update {

// What a package may hold: checked against its directory before anything is unpacked, and
// against the data as it is written.
struct ExtractLimits {
    std::uint64_t max_bytes = std::uint64_t{2} << 30;  // unpacked total
    std::size_t max_entries = 10000;
};

// What the archive says of a file's mode: a Unix mode with an execute bit, a Unix mode
// without one, or no Unix mode at all (an archive made elsewhere).
enum class EntryMode { plain, executable, unspecified };

// The entry's path below the target: cut at the first NUL, split at "/" and "\", with a
// drive or share prefix, empty, "." and ".." components dropped. Empty when nothing is left.
std::filesystem::path sanitised_entry_path(std::string_view name);

struct EntryName {
    std::string utf8;
    // Given as UTF-8 by the language-encoding flag or the Unicode path field, rather than
    // read from the stored bytes.
    bool declared = false;
};

// A stored entry name as UTF-8: the bytes themselves when the language-encoding flag says
// UTF-8, else the Info-ZIP Unicode path in `extra` when it matches the name, else the bytes
// themselves when the entry was made on a Unix-like host (`host`, of "version made by") and
// they are valid UTF-8, else the bytes read as CP437. None when a name given as UTF-8 is not
// valid UTF-8.
std::optional<EntryName> entry_name(std::string_view stored, std::uint16_t flags, std::uint8_t host,
                                    std::string_view extra);

// One record of the central directory.
struct DirectoryEntry {
    std::string stored;  // the name's bytes
    std::string extra;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint8_t host = 0;  // of "version made by"
    std::uint32_t external = 0;
    std::uint64_t size = 0;    // uncompressed, as declared
    std::uint64_t packed = 0;  // compressed, as declared
    std::uint64_t offset = 0;  // of the local header in the file
    EntryName name;
    bool folder = false;  // the name ends with "/"

    bool encrypted() const { return (flags & 1) != 0; }
};

struct ZipDirectory {
    std::vector<DirectoryEntry> entries;  // in the order of their local headers
    // Where the end record the directory was found by ends, its comment left out.
    std::uint64_t end = 0;
};

// The directory of the archive open at `fd`, each entry checked: a name (as UTF-8) that
// leaves a path, a file or a folder and nothing else, a local header that agrees, and no
// more entries or declared bytes than `limits` allow. A package with more than one
// directory that a reader could take is refused, the last end record of all counted as one
// whatever its fields say. The error is the user's text.
std::expected<ZipDirectory, std::string> read_zip_directory(int fd, const ExtractLimits& limits);

// What an entry of Unix file type `type` is, when it is neither a regular file nor a
// folder; none when it is one of them (type 0 is a file).
std::optional<std::string> odd_kind(std::uint32_t type, bool folder);

// What the entry's Unix mode says of it.
EntryMode entry_mode(const DirectoryEntry& entry);

// The user's texts of a failure to unpack, of an unreadable directory, and of a package
// over the size cap.
std::unexpected<std::string> unpack_failure(std::string what);
std::unexpected<std::string> directory_failure(std::string what);
std::string too_big_text(const ExtractLimits& limits);

}  // namespace vozor::update
