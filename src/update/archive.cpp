#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/shared_library.h"
#include "update/folders.h"

namespace vozor::update {
namespace {

// libarchive, opened when the first package is unpacked.
struct ArchiveLibrary {
    decltype(&::archive_entry_filetype) archive_entry_filetype;
    decltype(&::archive_entry_is_encrypted) archive_entry_is_encrypted;
    decltype(&::archive_entry_pathname) archive_entry_pathname;
    decltype(&::archive_entry_size) archive_entry_size;
    decltype(&::archive_error_string) archive_error_string;
    decltype(&::archive_read_data) archive_read_data;
    decltype(&::archive_read_free) archive_read_free;
    decltype(&::archive_read_new) archive_read_new;
    decltype(&::archive_read_next_header) archive_read_next_header;
    decltype(&::archive_read_open_fd) archive_read_open_fd;
    decltype(&::archive_read_support_format_zip_seekable) archive_read_support_format_zip_seekable;
};

const ArchiveLibrary* archive_library() {
    return platform::load_table<ArchiveLibrary>([](ArchiveLibrary& lib) {
        void* handle = platform::open_shared_library("libarchive.so.13");
#define VOZOR_BIND(name) VOZOR_BIND_SYMBOL(handle, lib, name)
        return VOZOR_BIND(archive_entry_filetype) && VOZOR_BIND(archive_entry_is_encrypted) &&
               VOZOR_BIND(archive_entry_pathname) && VOZOR_BIND(archive_entry_size) &&
               VOZOR_BIND(archive_error_string) && VOZOR_BIND(archive_read_data) &&
               VOZOR_BIND(archive_read_free) && VOZOR_BIND(archive_read_new) &&
               VOZOR_BIND(archive_read_next_header) && VOZOR_BIND(archive_read_open_fd) &&
               VOZOR_BIND(archive_read_support_format_zip_seekable);
#undef VOZOR_BIND
    });
}

// Only once extract_update_archive has found the library.
const ArchiveLibrary& libarchive() {
    return *archive_library();
}

struct ArchiveCloser {
    void operator()(archive* a) const { libarchive().archive_read_free(a); }
};

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::string archive_text(archive* a) {
    const char* text = libarchive().archive_error_string(a);
    return text != nullptr ? lossy_utf8(text) : std::string("неизвестная ошибка");
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::unexpected<std::string> unpack_failure(std::string what) {
    return std::unexpected("Ошибка распаковки: " + std::move(what));
}

std::unexpected<std::string> directory_failure(std::string what) {
    return std::unexpected("Не удалось прочитать архив: " + std::move(what));
}

// CP437 from 0x80 up, as Unicode code points.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef,
    0x00ee, 0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9,
    0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1, 0x00ed, 0x00f3, 0x00fa,
    0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255d, 0x255c, 0x255b, 0x2510, 0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f,
    0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4,
    0x221e, 0x03c6, 0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248,
    0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
};

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const platform::Utf8Char ch = platform::decode_utf8_at(text, i);
        if (!ch.valid) {
            return false;
        }
        i += ch.len;
    }
    return true;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t le32(std::string_view b, std::size_t at) {
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

std::uint64_t le64(std::string_view b, std::size_t at) {
    return le32(b, at) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}

// The extra field `id` of a directory record, or none.
std::optional<std::string_view> extra_field(std::string_view extra, std::uint16_t id) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t field = le16(extra, at);
        const std::size_t size = le16(extra, at + 2);
        if (at + 4 + size > extra.size()) {
            return std::nullopt;
        }
        if (field == id) {
            return extra.substr(at + 4, size);
        }
        at += 4 + size;
    }
    return std::nullopt;
}

constexpr std::uint16_t kUtf8Flag = 1 << 11;
constexpr std::uint16_t kEncryptedFlag = 1;
constexpr std::uint8_t kDosHost = 0;
constexpr std::uint8_t kUnixHost = 3;
constexpr std::uint32_t kDosFolder = 0x10;
constexpr std::uint64_t kMaxDirectoryBytes = 64u << 20;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kMaxZip64EndSize = 16384;  // as libarchive takes it
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint32_t kMarker32 = 0xffffffff;

// Zip64: each of `fields` that overflowed, in this order, from the Zip64 field in `extra`.
void widen_from_zip64(std::string_view extra, std::initializer_list<std::uint64_t*> fields) {
    const auto zip64 = extra_field(extra, 0x0001);
    if (!zip64) {
        return;
    }
    std::size_t next = 0;
    for (std::uint64_t* field : fields) {
        if (*field == kMarker32 && next + 8 <= zip64->size()) {
            *field = le64(*zip64, next);
            next += 8;
        }
    }
}

// One record of the archive's central directory.
struct DirectoryEntry {
    std::string stored;  // the name's bytes
    std::string extra;
    std::uint16_t flags = 0;
    std::uint8_t host = 0;  // of "version made by"
    std::uint32_t external = 0;
    std::uint64_t size = 0;    // uncompressed, as declared
    std::uint64_t packed = 0;  // compressed, as declared
    std::uint64_t offset = 0;  // of the local header in the file
    std::string name;          // as UTF-8, once checked
    bool folder = false;
};

// The central directory as its end record places it.
struct DirectoryPlace {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    std::uint64_t correction = 0;  // of every recorded offset: data put before the archive
};

bool read_at(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string too_big_text(const ExtractLimits& limits) {
    return "распакованные файлы больше " + std::to_string(limits.max_bytes >> 20) + " МиБ";
}

std::string too_many_text(const ExtractLimits& limits) {
    return "в архиве больше " + std::to_string(limits.max_entries) + " записей";
}

std::unexpected<std::string> damaged_directory() {
    return directory_failure("повреждён каталог архива");
}

std::unexpected<std::string> two_directories() {
    return directory_failure("в архиве больше одного каталога");
}

// Whether an end record at `at` of `tail` (at `offset` in the file) is one that a reader
// searching back from the end could take: on the first disk with the whole directory
// before it, or behind a Zip64 locator.
bool possible_end(std::string_view tail, std::size_t at, std::uint64_t offset) {
    if (tail.compare(at, 4, "PK\x05\x06") != 0) {
        return false;
    }
    if (at >= kLocatorSize && tail.compare(at - kLocatorSize, 4, "PK\x06\x07") == 0) {
        return true;
    }
    return le16(tail, at + 4) == 0 && le16(tail, at + 6) == 0 &&
           le16(tail, at + 8) == le16(tail, at + 10) &&
           std::uint64_t{le32(tail, at + 16)} + le32(tail, at + 12) <= offset;
}

// Where the central directory lies: it ends at the end record, or at the Zip64 end record
// when a locator stands before the end record. Data put before the archive (a
// self-extracting stub) leaves the recorded offsets short, so the start is worked out
// backwards. Readers differ in how far back they search and in what they accept, so a
// package with more than one end record, or whose two end records disagree, is refused.
std::expected<DirectoryPlace, std::string> locate_directory(int fd, std::uint64_t file_size) {
    if (file_size < kEndSize) {
        return directory_failure("нет каталога архива");
    }
    const std::size_t tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_size, 0xffff + kEndSize));
    const std::uint64_t tail_offset = file_size - tail_size;
    std::string tail;
    if (!read_at(fd, tail_offset, tail_size, tail)) {
        return directory_failure("нет каталога архива");
    }
    std::optional<std::size_t> end;
    for (std::size_t i = 0; i + kEndSize <= tail_size; ++i) {
        if (possible_end(tail, i, tail_offset + i)) {
            if (end) {
                return two_directories();
            }
            end = i;
        }
    }
    if (!end) {
        return directory_failure("нет каталога архива");
    }
    if (*end + kEndSize + le16(tail, *end + 20) > tail_size) {
        return damaged_directory();
    }
    const std::uint64_t end_offset = tail_offset + *end;
    DirectoryPlace place;
    place.entries = le16(tail, *end + 10);
    place.size = le32(tail, *end + 12);
    std::uint64_t recorded = le32(tail, *end + 16);
    std::uint64_t directory_end = end_offset;
    const bool zip64 =
        *end >= kLocatorSize && tail.compare(*end - kLocatorSize, 4, "PK\x06\x07") == 0;
    if (zip64) {
        const std::size_t locator = *end - kLocatorSize;
        const std::uint64_t record = le64(tail, locator + 8);
        const std::uint64_t locator_offset = end_offset - kLocatorSize;
        std::string z;
        // One disk, and a whole Zip64 end record before the locator.
        if (le32(tail, locator + 4) != 0 || le32(tail, locator + 16) != 1 ||
            record > locator_offset || locator_offset - record < kZip64EndSize ||
            !read_at(fd, record, kZip64EndSize, z) || z.compare(0, 4, "PK\x06\x06") != 0 ||
            le64(z, 4) < kZip64EndSize - 12 || le64(z, 4) > kMaxZip64EndSize - 12 ||
            le32(z, 16) != 0 || le32(z, 20) != 0 || le64(z, 24) != le64(z, 32)) {
            return damaged_directory();
        }
        const std::uint64_t entries = le64(z, 32);
        const std::uint64_t size = le64(z, 40);
        const std::uint64_t offset = le64(z, 48);
        // What the end record gives in full must be what the Zip64 record gives.
        if ((place.entries != 0xffff && place.entries != entries) ||
            (place.size != kMarker32 && place.size != size) ||
            (recorded != kMarker32 && recorded != offset)) {
            return two_directories();
        }
        place.entries = entries;
        place.size = size;
        recorded = offset;
        directory_end = record;
    }
    if (place.size > directory_end || place.size > kMaxDirectoryBytes) {
        return damaged_directory();
    }
    place.start = directory_end - place.size;
    if (recorded > place.start) {
        return damaged_directory();
    }
    place.correction = place.start - recorded;
    // A Zip64 directory is taken where its record says, never searched for.
    if (zip64 && place.correction != 0) {
        return two_directories();
    }
    return place;
}

std::expected<std::vector<DirectoryEntry>, std::string> read_directory(
    int fd, const ExtractLimits& limits) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return directory_failure(system_error_text(errno));
    }
    const auto place = locate_directory(fd, static_cast<std::uint64_t>(info.st_size));
    if (!place) {
        return std::unexpected(place.error());
    }
    std::string directory;
    if (!read_at(fd, place->start, static_cast<std::size_t>(place->size), directory)) {
        return damaged_directory();
    }
    std::vector<DirectoryEntry> entries;
    for (std::size_t at = 0; at < directory.size();) {
        if (directory.size() - at < 46 || directory.compare(at, 4, "PK\x01\x02") != 0) {
            return damaged_directory();
        }
        const std::size_t name_size = le16(directory, at + 28);
        const std::size_t extra_size = le16(directory, at + 30);
        const std::size_t comment_size = le16(directory, at + 32);
        if (directory.size() - at - 46 < name_size + extra_size + comment_size) {
            return damaged_directory();
        }
        if (entries.size() == limits.max_entries) {
            return unpack_failure(too_many_text(limits));
        }
        DirectoryEntry& entry = entries.emplace_back();
        entry.host = static_cast<std::uint8_t>(le16(directory, at + 4) >> 8);
        entry.flags = le16(directory, at + 8);
        entry.packed = le32(directory, at + 20);
        entry.size = le32(directory, at + 24);
        entry.external = le32(directory, at + 38);
        entry.offset = le32(directory, at + 42);
        entry.stored = directory.substr(at + 46, name_size);
        entry.extra = directory.substr(at + 46 + name_size, extra_size);
        const bool offset_in_zip64 = entry.offset == kMarker32;
        widen_from_zip64(entry.extra, {&entry.size, &entry.packed, &entry.offset});
        // A corrected offset is never looked up in the Zip64 field, so a reader
        // would find another header there.
        if (offset_in_zip64 && place->correction != 0) {
            return two_directories();
        }
        if (entry.offset > place->start - place->correction) {
            return damaged_directory();
        }
        entry.offset += place->correction;
        at += 46 + name_size + extra_size + comment_size;
    }
    if (entries.size() != place->entries) {
        return damaged_directory();
    }
    return entries;
}

// What an entry of Unix file type `type` is, when it is neither a regular file nor a
// folder; none when it is one of them. A folder's name ends with "/".
std::optional<std::string> odd_kind(std::uint32_t type, bool folder) {
    switch (type) {
        case 0:
        case S_IFREG:
            return std::nullopt;
        case S_IFDIR:
            return folder ? std::nullopt
                          : std::optional<std::string>("папка без «/» в конце имени");
        case S_IFLNK:
            return "символическая ссылка, а не файл или папка";
        case S_IFCHR:
        case S_IFBLK:
            return "устройство, а не файл или папка";
        case S_IFIFO:
            return "канал FIFO, а не файл или папка";
        case S_IFSOCK:
            return "сокет, а не файл или папка";
        default:
            return "запись неизвестного типа";
    }
}

// The file type the directory gives the entry: its Unix mode's, or the folder attribute of
// an archive made on MS-DOS or Windows.
std::uint32_t directory_type(const DirectoryEntry& entry) {
    if (entry.host == kUnixHost) {
        return (entry.external >> 16) & S_IFMT;
    }
    return entry.host == kDosHost && (entry.external & kDosFolder) != 0 ? S_IFDIR : 0;
}

// Whether the local header at the entry's offset names it as the directory does and, where
// it gives them, declares the same sizes (0 is none given: the sizes follow the data).
bool local_header_agrees(int fd, const DirectoryEntry& entry) {
    std::string head;
    if (!read_at(fd, entry.offset, kLocalHeaderSize, head) ||
        head.compare(0, 4, "PK\x03\x04") != 0) {
        return false;
    }
    const std::size_t name_size = le16(head, 26);
    std::string rest;
    if (!read_at(fd, entry.offset + kLocalHeaderSize, name_size + le16(head, 28), rest) ||
        std::string_view(rest).substr(0, name_size) != entry.stored) {
        return false;
    }
    std::uint64_t packed = le32(head, 18);
    std::uint64_t size = le32(head, 22);
    widen_from_zip64(std::string_view(rest).substr(name_size), {&size, &packed});
    return (size == 0 || size == entry.size) && (packed == 0 || packed == entry.packed);
}

// The directory's entries in the order of their local headers, each checked before
// anything is written: its name, its type, its local header, and the declared total.
std::expected<std::vector<DirectoryEntry>, std::string> checked_entries(
    int fd, const ExtractLimits& limits) {
    auto entries = read_directory(fd, limits);
    if (!entries) {
        return entries;
    }
    std::stable_sort(entries->begin(), entries->end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::uint64_t declared_total = 0;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        DirectoryEntry& entry = (*entries)[i];
        if (i > 0 && entry.offset == (*entries)[i - 1].offset) {
            return directory_failure("две записи указывают на одни данные");
        }
        if (entry.size > limits.max_bytes - declared_total) {
            return unpack_failure(too_big_text(limits));
        }
        declared_total += entry.size;
    }
    for (DirectoryEntry& entry : *entries) {
        std::optional<std::string> name = entry_name_utf8(entry.stored, entry.flags, entry.extra);
        if (!name) {
            return unpack_failure(lossy_utf8(entry.stored) + ": имя записи не в UTF-8");
        }
        entry.name = std::move(*name);
        entry.folder = entry.name.ends_with('/');
        if (!entry.folder && sanitised_entry_path(entry.name).empty()) {
            return unpack_failure(entry.name + ": у записи нет имени файла");
        }
        if (const auto odd = odd_kind(directory_type(entry), entry.folder)) {
            return unpack_failure(entry.name + ": " + *odd);
        }
        if (!local_header_agrees(fd, entry)) {
            return directory_failure(entry.name + ": заголовок записи не совпадает с каталогом");
        }
    }
    return entries;
}

EntryMode mode_of(const DirectoryEntry& entry) {
    const std::uint32_t unix_mode = entry.external >> 16;
    if (entry.host != kUnixHost || unix_mode == 0) {
        return EntryMode::unspecified;
    }
    return (unix_mode & 0111) != 0 ? EntryMode::executable : EntryMode::plain;
}

// libarchive gives names in the calling thread's locale; this thread's is UTF-8 while it
// stands, whatever the program's.
class Utf8Locale {
public:
    Utf8Locale() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
        if (locale_ != locale_t{}) {
            saved_ = ::uselocale(locale_);
        }
    }
    ~Utf8Locale() {
        if (locale_ != locale_t{}) {
            ::uselocale(saved_);
            ::freelocale(locale_);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

    explicit operator bool() const { return locale_ != locale_t{}; }

private:
    locale_t locale_;
    locale_t saved_{};
};

using Reader = std::unique_ptr<archive, ArchiveCloser>;

// libarchive's reader of the archive open at `fd`, from its start.
std::expected<Reader, std::string> open_reader(int fd) {
    Reader reader(libarchive().archive_read_new());
    if (!reader) {
        return directory_failure("нет памяти");
    }
    libarchive().archive_read_support_format_zip_seekable(reader.get());
    if (libarchive().archive_read_open_fd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK) {
        return directory_failure(archive_text(reader.get()));
    }
    return reader;
}

// libarchive's header of an entry against our record of it: the same type, path and size.
std::expected<void, std::string> check_header(archive_entry* header, const DirectoryEntry& entry) {
    const auto type = static_cast<std::uint32_t>(libarchive().archive_entry_filetype(header));
    if (const auto odd = odd_kind(type, entry.folder)) {
        return unpack_failure(entry.name + ": " + *odd);
    }
    const char* path = libarchive().archive_entry_pathname(header);
    const bool same_path =
        path != nullptr && (sanitised_entry_path(path) == sanitised_entry_path(entry.name) ||
                            sanitised_entry_path(path) == sanitised_entry_path(entry.stored));
    if (!same_path || (!entry.folder && static_cast<std::uint64_t>(libarchive().archive_entry_size(
                                            header)) != entry.size)) {
        return directory_failure(entry.name + ": каталог не совпадает с записями архива");
    }
    return {};
}

// Reads every header with libarchive, pairs it with the entry whose local header comes at
// that place (libarchive goes in that order too) and hands both to `each`.
template <class Each>
std::expected<void, std::string> for_each_header(int fd, const std::vector<DirectoryEntry>& entries,
                                                 Each each) {
    auto reader = open_reader(fd);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    archive* a = reader->get();
    for (std::size_t index = 0;; ++index) {
        archive_entry* header = nullptr;
        const int status = libarchive().archive_read_next_header(a, &header);
        if (status == ARCHIVE_EOF) {
            if (index != entries.size()) {
                return directory_failure("каталог не совпадает с записями архива");
            }
            return {};
        }
        if (status < ARCHIVE_WARN) {
            return std::unexpected(
                (index == 0 ? "Не удалось прочитать архив: " : "Ошибка чтения архива: ") +
                archive_text(a));
        }
        if (index == entries.size()) {
            return directory_failure("каталог не совпадает с записями архива");
        }
        if (auto same = check_header(header, entries[index]); !same) {
            return same;
        }
        if (auto done = each(a, header, entries[index]); !done) {
            return done;
        }
    }
}

}  // namespace

std::filesystem::path sanitised_entry_path(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || is_separator(name[i])) {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    std::size_t first = 0;
    // "\\server\share\..." or "//server/share/...": the share prefix goes.
    if (name.size() >= 2 && is_separator(name[0]) && is_separator(name[1])) {
        first = std::min<std::size_t>(parts.size(), 4);
    }
    std::filesystem::path path;
    for (std::size_t i = first; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (i == first && part.size() >= 2 && part[1] == ':' &&
            ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'))) {
            part.remove_prefix(2);  // drive "C:"
        }
        if (part.empty() || part == "." || part == "..") {
            continue;
        }
        path /= std::string(part);
    }
    return path;
}

std::optional<std::string> entry_name_utf8(std::string_view stored, std::uint16_t flags,
                                           std::string_view extra) {
    if ((flags & kUtf8Flag) != 0) {
        return is_valid_utf8(stored) ? std::optional<std::string>(stored) : std::nullopt;
    }
    // Info-ZIP's Unicode path: version 1, the CRC-32 of the stored name, the name in UTF-8.
    if (const auto unicode = extra_field(extra, 0x7075);
        unicode && unicode->size() > 5 && (*unicode)[0] == 1 &&
        le32(*unicode, 1) == crc32(stored) && is_valid_utf8(unicode->substr(5))) {
        return std::string(unicode->substr(5));
    }
    std::string name;
    for (const char c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            name += c;
        } else {
            platform::append_utf8(name, kCp437High[byte - 0x80]);
        }
    }
    return name;
}

std::expected<std::vector<PayloadItem>, std::string> extract_update_archive(
    const std::filesystem::path& archive_path, const std::filesystem::path& target,
    ExtractLimits limits) {
    const Utf8Locale utf8;
    if (archive_library() == nullptr) {
        return directory_failure("нет библиотеки libarchive");
    }
    if (!utf8) {
        return directory_failure("нет локали C.UTF-8");
    }
    const Fd file{::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return std::unexpected("Не удалось открыть архив: " + system_error_text(errno));
    }
    const auto entries = checked_entries(file.fd, limits);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    // libarchive must see the same entries before anything is written.
    const auto nothing = [](archive*, archive_entry*,
                            const DirectoryEntry&) -> std::expected<void, std::string> {
        return {};
    };
    if (auto same = for_each_header(file.fd, *entries, nothing); !same) {
        return std::unexpected(same.error());
    }

    std::vector<char> buffer(64 * 1024);
    std::uint64_t written = 0;
    std::map<std::filesystem::path, PayloadItem> items;
    const auto unpack = [&](archive* a, archive_entry* header,
                            const DirectoryEntry& entry) -> std::expected<void, std::string> {
        if ((entry.flags & kEncryptedFlag) != 0 ||
            libarchive().archive_entry_is_encrypted(header) != 0) {
            return std::unexpected("Ошибка чтения архива: " + entry.name + ": запись зашифрована");
        }
        const std::filesystem::path relative = sanitised_entry_path(entry.name);
        if (relative.empty()) {
            return {};  // a folder of no name
        }
        const std::filesystem::path path = target / relative;
        const std::string shown = relative.native();
        std::error_code ec;
        if (entry.folder) {
            std::filesystem::create_directories(path, ec);
            if (ec) {
                return unpack_failure(shown + ": " + ec.message());
            }
            items.insert_or_assign(relative, PayloadItem{relative, true, EntryMode::unspecified});
            return {};
        }
        // The first read opens the entry: refused there, it cannot be read at all (its
        // method, its encryption); a failure later is damaged data.
        la_ssize_t n = libarchive().archive_read_data(a, buffer.data(), buffer.size());
        if (n == ARCHIVE_FAILED) {
            return std::unexpected("Ошибка чтения архива: " + shown + ": " + archive_text(a));
        }
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return unpack_failure(shown + ": " + ec.message());
        }
        Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
        if (out.fd < 0) {
            return unpack_failure(shown + ": " + system_error_text(errno));
        }
        ::fchmod(out.fd, 0644);
        std::uint64_t entry_bytes = 0;
        for (; n != 0; n = libarchive().archive_read_data(a, buffer.data(), buffer.size())) {
            if (n < 0) {
                return unpack_failure(shown + ": " + archive_text(a));
            }
            entry_bytes += static_cast<std::uint64_t>(n);
            written += static_cast<std::uint64_t>(n);
            // An entry may not grow past the size the directory declares.
            if (entry_bytes > entry.size) {
                return unpack_failure(shown + ": данные больше заявленного размера");
            }
            if (written > limits.max_bytes) {
                return unpack_failure(too_big_text(limits));
            }
            if (!write_all(out.fd, buffer.data(), static_cast<std::size_t>(n))) {
                return unpack_failure(shown + ": " + system_error_text(errno));
            }
        }
        if (entry_bytes != entry.size) {
            return unpack_failure(shown + ": данные меньше заявленного размера");
        }
        items.insert_or_assign(relative, PayloadItem{relative, false, mode_of(entry)});
        return {};
    };
    if (auto done = for_each_header(file.fd, *entries, unpack); !done) {
        return std::unexpected(done.error());
    }
    std::vector<PayloadItem> result;
    result.reserve(items.size());
    for (auto& [path, item] : items) {
        result.push_back(std::move(item));
    }
    return result;
}

}  // namespace vozor::update
