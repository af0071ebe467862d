#include "update/zip_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>

#include "core/text.h"
#include "platform/fd_io.h"
#include "platform/utf8.h"
#include "update/folders.h"

namespace vozor::update {
namespace {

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

constexpr std::uint16_t kUtf8Flag = 1 << 11;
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

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Hosts whose names are in the system's own coding, which is UTF-8 today: Unix, BeOS,
// OS X and AtheOS.
bool unix_like(std::uint8_t host) {
    return host == kUnixHost || host == 16 || host == 19 || host == 30;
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

// The central directory as its end record places it.
struct DirectoryPlace {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    std::uint64_t correction = 0;  // of every recorded offset: data put before the archive
    std::uint64_t end = 0;         // of the end record, its comment left out
};

std::string too_many_text(const ExtractLimits& limits) {
    return "в архиве больше " + std::to_string(limits.max_entries) + " файлов";
}

std::unexpected<std::string> no_directory() {
    return directory_failure("нет оглавления архива");
}

std::unexpected<std::string> damaged_directory() {
    return directory_failure("повреждено оглавление архива");
}

std::unexpected<std::string> two_directories() {
    return directory_failure("в архиве больше одного оглавления");
}

bool behind_locator(std::string_view tail, std::size_t at) {
    return at >= kLocatorSize && tail.compare(at - kLocatorSize, 4, "PK\x06\x07") == 0;
}

// Whether the bytes at `at` of `tail` (at `offset` in the file) may be an end record: on
// the first disk with the whole directory before it, or behind a Zip64 locator.
bool possible_end(std::string_view tail, std::size_t at, std::uint64_t offset) {
    if (tail.compare(at, 4, "PK\x05\x06") != 0) {
        return false;
    }
    if (behind_locator(tail, at)) {
        return true;
    }
    return le16(tail, at + 4) == 0 && le16(tail, at + 6) == 0 &&
           le16(tail, at + 8) == le16(tail, at + 10) &&
           std::uint64_t{le32(tail, at + 16)} + le32(tail, at + 12) <= offset;
}

// The directory as a Zip64 end record gives it.
struct Zip64Directory {
    std::uint64_t record = 0;  // where the record lies
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

enum class Zip64Fault { damaged, other_directory };

// The Zip64 end record that the locator before the end record at `at` of `tail` leads to,
// when it is whole and gives what the end record gives in full.
std::expected<Zip64Directory, Zip64Fault> zip64_directory(int fd, std::string_view tail,
                                                          std::size_t at,
                                                          std::uint64_t tail_offset) {
    const std::size_t locator = at - kLocatorSize;
    const std::uint64_t record = le64(tail, locator + 8);
    const std::uint64_t locator_offset = tail_offset + locator;
    // One disk, and a whole Zip64 end record before the locator.
    if (le32(tail, locator + 4) != 0 || le32(tail, locator + 16) != 1 || record > locator_offset ||
        locator_offset - record < kZip64EndSize) {
        return std::unexpected(Zip64Fault::damaged);
    }
    const auto z = platform::read_all_at(fd, kZip64EndSize, record);
    if (!z || z->compare(0, 4, "PK\x06\x06") != 0 || le64(*z, 4) < kZip64EndSize - 12 ||
        le64(*z, 4) > kMaxZip64EndSize - 12 || le32(*z, 16) != 0 || le32(*z, 20) != 0 ||
        le64(*z, 24) != le64(*z, 32)) {
        return std::unexpected(Zip64Fault::damaged);
    }
    const Zip64Directory found{record, le64(*z, 32), le64(*z, 40), le64(*z, 48)};
    const std::uint16_t entries = le16(tail, at + 10);
    const std::uint32_t size = le32(tail, at + 12);
    const std::uint32_t offset = le32(tail, at + 16);
    if ((entries != 0xffff && entries != found.entries) ||
        (size != kMarker32 && size != found.size) ||
        (offset != kMarker32 && offset != found.offset)) {
        return std::unexpected(Zip64Fault::other_directory);
    }
    return found;
}

// Where the central directory lies: it ends at the end record, or at the Zip64 end record
// when a locator stands before the end record. Data put before the archive (a
// self-extracting stub) leaves the recorded offsets short, so the start is worked out
// backwards.
//
// Readers search back from the end and take the last end record they accept: Python's
// zipfile and Info-ZIP the last whole one at all, whatever its fields say; libarchive the
// last whose fields fit (possible_end); one the last whose comment fits in the file; one
// only a record whose comment ends at the file's end or that stands behind a Zip64 locator
// agreeing with it. Every record one of them takes counts, and more than one is refused, so
// a package whose last end record is not the one we take is refused. The end record of a
// stored ZIP inside the package, with the package's own after it, is taken by none; nor is
// an end signature fewer than 22 bytes from the file's end (Info-ZIP and libarchive pass
// over it, zipfile reads no directory at all).
std::expected<DirectoryPlace, std::string> locate_directory(int fd, std::uint64_t file_size) {
    if (file_size < kEndSize) {
        return no_directory();
    }
    const std::size_t tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_size, 0xffff + kEndSize));
    const std::uint64_t tail_offset = file_size - tail_size;
    const auto read = platform::read_all_at(fd, tail_size, tail_offset);
    if (!read) {
        return directory_failure(system_error_text(read.error()));
    }
    const std::string_view tail = *read;
    std::vector<std::size_t> possible;
    std::size_t last = 0;  // the last whole end record, whatever it says
    for (std::size_t i = 0; i + kEndSize <= tail_size; ++i) {
        if (tail.compare(i, 4, "PK\x05\x06") == 0) {
            last = i;
        }
        if (possible_end(tail, i, tail_offset + i)) {
            possible.push_back(i);
        }
    }
    if (possible.empty()) {
        return no_directory();
    }
    const auto comment_end = [&](std::size_t at) { return at + kEndSize + le16(tail, at + 20); };
    std::vector<std::size_t> taken = {last, possible.back()};
    if (const auto fits =
            std::find_if(possible.rbegin(), possible.rend(),
                         [&](std::size_t at) { return comment_end(at) <= tail_size; });
        fits != possible.rend()) {
        taken.push_back(*fits);
    }
    for (const std::size_t at : possible) {
        if (comment_end(at) == tail_size ||
            (behind_locator(tail, at) && zip64_directory(fd, tail, at, tail_offset))) {
            taken.push_back(at);
        }
    }
    std::sort(taken.begin(), taken.end());
    if (std::unique(taken.begin(), taken.end()) - taken.begin() > 1) {
        return two_directories();
    }
    const std::size_t end = taken.front();
    if (comment_end(end) > tail_size) {
        return damaged_directory();
    }
    DirectoryPlace place;
    place.end = tail_offset + end + kEndSize;
    place.entries = le16(tail, end + 10);
    place.size = le32(tail, end + 12);
    std::uint64_t recorded = le32(tail, end + 16);
    std::uint64_t directory_end = tail_offset + end;
    const bool zip64 = behind_locator(tail, end);
    if (zip64) {
        const auto found = zip64_directory(fd, tail, end, tail_offset);
        if (!found) {
            return found.error() == Zip64Fault::damaged ? damaged_directory() : two_directories();
        }
        place.entries = found->entries;
        place.size = found->size;
        recorded = found->offset;
        directory_end = found->record;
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

// The directory's records as they are stored, located and counted; read_zip_directory checks
// what they say.
std::expected<ZipDirectory, std::string> parse_records(int fd, const ExtractLimits& limits) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return directory_failure(system_error_text(errno));
    }
    const auto place = locate_directory(fd, static_cast<std::uint64_t>(info.st_size));
    if (!place) {
        return std::unexpected(place.error());
    }
    const auto read =
        platform::read_all_at(fd, static_cast<std::size_t>(place->size), place->start);
    if (!read) {
        return damaged_directory();
    }
    const std::string_view directory = *read;
    ZipDirectory out;
    out.end = place->end;
    std::vector<DirectoryEntry>& entries = out.entries;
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
        entry.method = le16(directory, at + 10);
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
    return out;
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
    const auto head = platform::read_all_at(fd, kLocalHeaderSize, entry.offset);
    if (!head || head->compare(0, 4, "PK\x03\x04") != 0) {
        return false;
    }
    const std::size_t name_size = le16(*head, 26);
    const auto rest =
        platform::read_all_at(fd, name_size + le16(*head, 28), entry.offset + kLocalHeaderSize);
    if (!rest || std::string_view(*rest).substr(0, name_size) != entry.stored) {
        return false;
    }
    std::uint64_t packed = le32(*head, 18);
    std::uint64_t size = le32(*head, 22);
    widen_from_zip64(std::string_view(*rest).substr(name_size), {&size, &packed});
    return (size == 0 || size == entry.size) && (packed == 0 || packed == entry.packed);
}

}  // namespace

std::unexpected<std::string> unpack_failure(std::string what) {
    return std::unexpected("Ошибка распаковки: " + std::move(what));
}

std::unexpected<std::string> directory_failure(std::string what) {
    return std::unexpected("Не удалось прочитать архив: " + std::move(what));
}

std::string too_big_text(const ExtractLimits& limits) {
    return "распакованные файлы больше " + std::to_string(limits.max_bytes >> 20) + " МБ";
}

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

std::optional<EntryName> entry_name(std::string_view stored, std::uint16_t flags, std::uint8_t host,
                                    std::string_view extra) {
    if ((flags & kUtf8Flag) != 0) {
        return text::is_valid_utf8(stored) ? std::optional<EntryName>({std::string(stored), true})
                                           : std::nullopt;
    }
    // Info-ZIP's Unicode path: version 1, the CRC-32 of the stored name, the name in UTF-8.
    if (const auto unicode = extra_field(extra, 0x7075);
        unicode && unicode->size() > 5 && (*unicode)[0] == 1 &&
        le32(*unicode, 1) == crc32(stored) && text::is_valid_utf8(unicode->substr(5))) {
        return EntryName{std::string(unicode->substr(5)), true};
    }
    if (unix_like(host) && text::is_valid_utf8(stored)) {
        return EntryName{std::string(stored), false};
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
    return EntryName{std::move(name), false};
}

std::optional<std::string> odd_kind(std::uint32_t type, bool folder) {
    switch (type) {
        case 0:
        case S_IFREG:
            return std::nullopt;
        case S_IFDIR:
            return folder ? std::nullopt
                          : std::optional<std::string>("каталог без «/» в конце имени");
        case S_IFLNK:
            return "символическая ссылка, а не файл или каталог";
        case S_IFCHR:
        case S_IFBLK:
            return "устройство, а не файл или каталог";
        case S_IFIFO:
            return "канал FIFO, а не файл или каталог";
        case S_IFSOCK:
            return "сокет, а не файл или каталог";
        default:
            return "файл в архиве неизвестного типа";
    }
}

EntryMode entry_mode(const DirectoryEntry& entry) {
    const std::uint32_t unix_mode = entry.external >> 16;
    if (entry.host != kUnixHost || unix_mode == 0) {
        return EntryMode::unspecified;
    }
    return (unix_mode & 0111) != 0 ? EntryMode::executable : EntryMode::plain;
}

std::expected<ZipDirectory, std::string> read_zip_directory(int fd, const ExtractLimits& limits) {
    auto directory = parse_records(fd, limits);
    if (!directory) {
        return directory;
    }
    std::vector<DirectoryEntry>& entries = directory->entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::uint64_t declared_total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirectoryEntry& entry = entries[i];
        if (i > 0 && entry.offset == entries[i - 1].offset) {
            return directory_failure("два файла в архиве указывают на одни данные");
        }
        if (entry.size > limits.max_bytes - declared_total) {
            return unpack_failure(too_big_text(limits));
        }
        declared_total += entry.size;
    }
    for (DirectoryEntry& entry : entries) {
        std::optional<EntryName> name =
            entry_name(entry.stored, entry.flags, entry.host, entry.extra);
        if (!name) {
            return unpack_failure(lossy_utf8(entry.stored) +
                                  ": имя файла в архиве не в кодировке UTF-8");
        }
        entry.name = std::move(*name);
        const std::string& shown = entry.name.utf8;
        entry.folder = shown.ends_with('/');
        if (!entry.folder && sanitised_entry_path(shown).empty()) {
            return unpack_failure(shown + ": у файла в архиве нет имени");
        }
        if (const auto odd = odd_kind(directory_type(entry), entry.folder)) {
            return unpack_failure(shown + ": " + *odd);
        }
        if (!local_header_agrees(fd, entry)) {
            return directory_failure(shown +
                                     ": заголовок файла в архиве не совпадает с оглавлением");
        }
    }
    return directory;
}

}  // namespace vozor::update
