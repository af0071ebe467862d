// Reads the bytes as a package's central directory, under small limits, and checks what a
// read directory promises against the file itself: no more entries or declared bytes than
// the limits allow (and no fewer: the same package under exactly its own limits reads
// alike), entries in the order of their local headers, each local header where the entry
// says and naming it, a name that is UTF-8 and leaves a path, nothing but files and folders,
// and an end record where the directory says that is the last one a reader could take: no
// end signature with a whole record after it (22 bytes up to the file's end) starts after
// it. A refusal is the user's text.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "update/zip_directory.h"

namespace {

using namespace vozor::update;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::uint32_t le16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// The file type an entry has by its external attributes: a Unix mode, or the MS-DOS folder
// attribute.
std::uint32_t file_type(const DirectoryEntry& e) {
    if (e.host == 3) {
        return (e.external >> 16) & S_IFMT;
    }
    return e.host == 0 && (e.external & 0x10) != 0 ? S_IFDIR : 0;
}

// A path below the target: relative, and no component that is empty, ".", ".." or holds a
// separator or a NUL. Reading its own text gives it again.
void check_path(const std::filesystem::path& path) {
    check(path.is_relative());
    for (const auto& part : path) {
        const std::string& s = part.native();
        check(!s.empty() && s != "." && s != ".." &&
              s.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
    }
    check(sanitised_entry_path(path.native()) == path);
}

void check_entry(std::string_view file, const DirectoryEntry& e) {
    check(vozor::text::is_valid_utf8(e.name.utf8));
    check(e.folder == e.name.utf8.ends_with('/'));
    const std::filesystem::path path = sanitised_entry_path(e.name.utf8);
    check_path(path);
    check(e.folder || !path.empty());
    check(!odd_kind(file_type(e), e.folder));
    // A name declared as UTF-8 by the flag is the stored bytes themselves.
    if ((e.flags & 0x800) != 0) {
        check(e.name.declared && e.name.utf8 == e.stored);
    }
    const auto again = entry_name(e.stored, e.flags, e.host, e.extra);
    check(again && again->utf8 == e.name.utf8 && again->declared == e.name.declared);
    // The local header: at the offset, whole, with the same name.
    check(e.offset <= file.size() && file.size() - e.offset >= 30);
    check(file.compare(e.offset, 4, "PK\x03\x04") == 0);
    const std::size_t name_size = le16(file, e.offset + 26);
    check(name_size == e.stored.size() && file.size() - e.offset - 30 >= name_size);
    check(file.compare(e.offset + 30, name_size, e.stored) == 0);
    const EntryMode mode = entry_mode(e);
    const std::uint32_t unix_mode = e.external >> 16;
    check(mode == (e.host != 3 || unix_mode == 0 ? EntryMode::unspecified
                   : (unix_mode & 0111) != 0     ? EntryMode::executable
                                                 : EntryMode::plain));
}

bool same_entries(const ZipDirectory& a, const ZipDirectory& b) {
    if (a.end != b.end || a.entries.size() != b.entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const DirectoryEntry& x = a.entries[i];
        const DirectoryEntry& y = b.entries[i];
        if (x.stored != y.stored || x.offset != y.offset || x.size != y.size ||
            x.name.utf8 != y.name.utf8) {
            return false;
        }
    }
    return true;
}

void check_refusal(const std::string& text) {
    check(vozor::text::is_valid_utf8(text));
    check(text.starts_with("Не удалось прочитать архив: ") ||
          text.starts_with("Ошибка распаковки: "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const int fd = ::memfd_create("package", MFD_CLOEXEC);
    check(fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size));

    const ExtractLimits limits{.max_bytes = 1 << 20, .max_entries = 64};
    const auto directory = read_zip_directory(fd, limits);
    if (!directory) {
        check_refusal(directory.error());
        ::close(fd);
        return 0;
    }
    const auto& entries = directory->entries;
    check(entries.size() <= limits.max_entries);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        check(i == 0 || entries[i - 1].offset < entries[i].offset);
        check(entries[i].size <= limits.max_bytes - total);
        total += entries[i].size;
        check_entry(file, entries[i]);
    }
    // The end record the directory was found by, and no whole one after it.
    check(directory->end >= 22 && directory->end <= size);
    check(file.compare(directory->end - 22, 4, "PK\x05\x06") == 0);
    for (std::size_t at = directory->end - 21; at + 22 <= size; ++at) {
        check(file.compare(at, 4, "PK\x05\x06") != 0);
    }

    // The limits refuse and do nothing else: just enough reads the same, one less refuses.
    const ExtractLimits exact{.max_bytes = total, .max_entries = entries.size()};
    const auto again = read_zip_directory(fd, exact);
    check(again && same_entries(*directory, *again));
    if (!entries.empty()) {
        const auto fewer =
            read_zip_directory(fd, {.max_bytes = total, .max_entries = entries.size() - 1});
        check(!fewer && fewer.error().starts_with("Ошибка распаковки: "));
    }
    if (total > 0) {
        const auto smaller =
            read_zip_directory(fd, {.max_bytes = total - 1, .max_entries = entries.size()});
        check(!smaller && smaller.error().starts_with("Ошибка распаковки: "));
    }
    ::close(fd);
    return 0;
}
