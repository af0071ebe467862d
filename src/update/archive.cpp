#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/fd_io.h"
#include "platform/shared_library.h"
#include "update/folders.h"
#include "update/zip_directory.h"

namespace vozor::update {
namespace {

// libarchive, opened when the first package is unpacked.
struct ArchiveLibrary {
    decltype(&::archive_entry_filetype) archive_entry_filetype;
    decltype(&::archive_entry_is_encrypted) archive_entry_is_encrypted;
    decltype(&::archive_entry_pathname) archive_entry_pathname;
    decltype(&::archive_entry_size) archive_entry_size;
    decltype(&::archive_read_data) archive_read_data;
    decltype(&::archive_read_free) archive_read_free;
    decltype(&::archive_read_new) archive_read_new;
    decltype(&::archive_read_next_header) archive_read_next_header;
    decltype(&::archive_read_open2) archive_read_open2;
    decltype(&::archive_read_set_seek_callback) archive_read_set_seek_callback;
    decltype(&::archive_read_support_format_zip_seekable) archive_read_support_format_zip_seekable;
};

const ArchiveLibrary* archive_library() {
    return platform::load_table<ArchiveLibrary>([](ArchiveLibrary& lib) {
        void* handle = platform::open_shared_library("libarchive.so.13");
#define VOZOR_BIND(name) VOZOR_BIND_SYMBOL(handle, lib, name)
        return VOZOR_BIND(archive_entry_filetype) && VOZOR_BIND(archive_entry_is_encrypted) &&
               VOZOR_BIND(archive_entry_pathname) && VOZOR_BIND(archive_entry_size) &&
               VOZOR_BIND(archive_read_data) && VOZOR_BIND(archive_read_free) &&
               VOZOR_BIND(archive_read_new) && VOZOR_BIND(archive_read_next_header) &&
               VOZOR_BIND(archive_read_open2) && VOZOR_BIND(archive_read_set_seek_callback) &&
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

// The package as libarchive reads it: the file up to the end record our directory was
// found by, its comment left out. libarchive looks for the end record only in the last
// 16 KiB and takes the last one there, so it takes ours whatever the comment holds or
// however long it is.
struct PackageView {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    int error = 0;  // of the last read that failed
    std::vector<char> buffer = std::vector<char>(64 * 1024);
};

la_ssize_t read_view(archive*, void* data, const void** out) {
    auto& view = *static_cast<PackageView*>(data);
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(view.buffer.size(), view.size - view.position));
    if (auto read = platform::read_all_at(view.fd, view.buffer.data(), n, view.position); !read) {
        view.error = read.error();
        return ARCHIVE_FATAL;
    }
    view.position += n;
    *out = view.buffer.data();
    return static_cast<la_ssize_t>(n);
}

la_int64_t seek_view(archive*, void* data, la_int64_t offset, int whence) {
    auto& view = *static_cast<PackageView*>(data);
    const auto base = static_cast<la_int64_t>(whence == SEEK_SET   ? 0
                                              : whence == SEEK_CUR ? view.position
                                                                   : view.size);
    if (offset < -base || offset > static_cast<la_int64_t>(view.size) - base) {
        return ARCHIVE_FATAL;
    }
    view.position = static_cast<std::uint64_t>(base + offset);
    return static_cast<la_int64_t>(view.position);
}

la_int64_t skip_view(archive*, void* data, la_int64_t request) {
    auto& view = *static_cast<PackageView*>(data);
    const auto n = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)), view.size - view.position);
    view.position += n;
    return static_cast<la_int64_t>(n);
}

// What failed, when libarchive stops: a read of the package, or else `otherwise`. Its own
// English words are left out.
std::string stop_text(const PackageView& view, std::string otherwise) {
    return view.error != 0 ? system_error_text(view.error) : std::move(otherwise);
}

// Compression methods libarchive reads: stored, deflate, bzip2, LZMA, Zstandard, XZ, PPMd.
bool readable_method(std::uint16_t method) {
    return method == 0 || method == 8 || method == 12 || method == 14 || method == 93 ||
           method == 95 || method == 98;
}

using Reader = std::unique_ptr<archive, ArchiveCloser>;
using Step = std::expected<void, std::string>;

// libarchive's reader of the package seen through `view`, from its start.
std::expected<Reader, std::string> open_reader(PackageView& view) {
    Reader reader(libarchive().archive_read_new());
    if (!reader) {
        return directory_failure("нет памяти");
    }
    libarchive().archive_read_support_format_zip_seekable(reader.get());
    libarchive().archive_read_set_seek_callback(reader.get(), seek_view);
    view.position = 0;
    view.error = 0;
    if (libarchive().archive_read_open2(reader.get(), &view, nullptr, read_view, skip_view,
                                        nullptr) != ARCHIVE_OK) {
        return directory_failure(stop_text(view, "файл не читается как архив ZIP"));
    }
    return reader;
}

// The name libarchive gives an entry: as UTF-8 where the archive declares the name so,
// else the stored bytes as they are (no charset is set for it, and this thread's locale is
// UTF-8), which our reader has read as UTF-8 or CP437 by the host that made the entry.
const std::string& libarchive_name(const DirectoryEntry& entry) {
    return entry.name.declared ? entry.name.utf8 : entry.stored;
}

// libarchive's header of an entry against our record of it: the same type, path and size.
Step check_header(archive_entry* header, const DirectoryEntry& entry) {
    const std::string& shown = entry.name.utf8;
    const auto type = static_cast<std::uint32_t>(libarchive().archive_entry_filetype(header));
    if (const auto odd = odd_kind(type, entry.folder)) {
        return unpack_failure(shown + ": " + *odd);
    }
    const char* path = libarchive().archive_entry_pathname(header);
    const bool same_path = path != nullptr && sanitised_entry_path(path) ==
                                                  sanitised_entry_path(libarchive_name(entry));
    if (!same_path || (!entry.folder && static_cast<std::uint64_t>(libarchive().archive_entry_size(
                                            header)) != entry.size)) {
        return directory_failure(shown + ": оглавление не совпадает с файлами в архиве");
    }
    return {};
}

// Reads every header with libarchive, pairs it with the entry whose local header comes at
// that place (libarchive goes in that order too) and hands both to `each`.
template <class Each>
Step for_each_header(PackageView& view, const std::vector<DirectoryEntry>& entries, Each&& each) {
    auto reader = open_reader(view);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    archive* a = reader->get();
    for (std::size_t index = 0;; ++index) {
        archive_entry* header = nullptr;
        const int status = libarchive().archive_read_next_header(a, &header);
        if (status == ARCHIVE_EOF) {
            if (index != entries.size()) {
                return directory_failure("оглавление не совпадает с файлами в архиве");
            }
            return {};
        }
        // The first header brings the directory with it.
        if (status < ARCHIVE_WARN && index == 0) {
            return directory_failure(stop_text(view, "оглавление архива не читается"));
        }
        if (status < ARCHIVE_WARN) {
            const std::string& shown = entries[std::min(index, entries.size() - 1)].name.utf8;
            return std::unexpected("Ошибка чтения архива: " + shown + ": " +
                                   stop_text(view, "заголовок файла в архиве поврежден"));
        }
        if (index == entries.size()) {
            return directory_failure("оглавление не совпадает с файлами в архиве");
        }
        if (auto same = check_header(header, entries[index]); !same) {
            return same;
        }
        if (auto done = each(a, header, entries[index]); !done) {
            return done;
        }
    }
}

// The step of an entry that only checks it.
Step check_only(archive*, archive_entry*, const DirectoryEntry&) {
    return {};
}

std::unexpected<std::string> entry_failure(const std::string& shown, int error) {
    return unpack_failure(shown + ": " + system_error_text(error));
}

// An entry whose data libarchive refused at the first read, which opens it: it cannot be
// read at all (its method, its encryption).
std::unexpected<std::string> unreadable_entry(const PackageView& view, const DirectoryEntry& entry,
                                              const std::string& shown) {
    const std::string why =
        readable_method(entry.method)
            ? std::string("файл в архиве не открывается")
            : "способ сжатия " + std::to_string(entry.method) + " не поддерживается";
    return std::unexpected("Ошибка чтения архива: " + shown + ": " + stop_text(view, why));
}

// The file at `path` for an entry's data, made or emptied, mode 0644, with the folders above
// it; a link in its place is refused.
std::expected<Fd, std::string> create_entry_file(const std::filesystem::path& path,
                                                 const std::string& shown) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return entry_failure(shown, ec.value());
    }
    Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (out.fd < 0) {
        return entry_failure(shown, errno);
    }
    if (::fchmod(out.fd, 0644) != 0) {
        return entry_failure(shown, errno);
    }
    return out;
}

// The step of each entry that writes it under the target, and what was written: a folder,
// or a file with data of exactly its declared size, the whole within the limits.
class EntryWriter {
public:
    EntryWriter(const PackageView& view, const std::filesystem::path& target,
                const ExtractLimits& limits)
        : view_(view), target_(target), limits_(limits) {}

    Step operator()(archive* a, archive_entry* header, const DirectoryEntry& entry) {
        if (entry.encrypted() || libarchive().archive_entry_is_encrypted(header) != 0) {
            return std::unexpected("Ошибка чтения архива: " + entry.name.utf8 +
                                   ": файл в архиве зашифрован");
        }
        const std::filesystem::path relative = sanitised_entry_path(entry.name.utf8);
        if (relative.empty()) {
            return {};  // a folder of no name
        }
        return entry.folder ? make_folder(relative) : write_file(a, entry, relative);
    }

    // What was written, each path once, by path: a later entry of a path replaced the
    // earlier one.
    std::vector<PayloadItem> items() && {
        std::vector<PayloadItem> result;
        result.reserve(items_.size());
        for (auto& [path, item] : items_) {
            result.push_back(std::move(item));
        }
        return result;
    }

private:
    Step make_folder(const std::filesystem::path& relative) {
        std::error_code ec;
        std::filesystem::create_directories(target_ / relative, ec);
        if (ec) {
            return entry_failure(relative.native(), ec.value());
        }
        items_.insert_or_assign(relative, PayloadItem{relative, true, EntryMode::unspecified});
        return {};
    }

    Step write_file(archive* a, const DirectoryEntry& entry,
                    const std::filesystem::path& relative) {
        const std::string& shown = relative.native();
        const la_ssize_t first = read_data(a);
        if (first == ARCHIVE_FAILED) {
            return unreadable_entry(view_, entry, shown);
        }
        auto out = create_entry_file(target_ / relative, shown);
        if (!out) {
            return std::unexpected(out.error());
        }
        if (auto copied = copy_data(a, first, out->fd, entry, shown); !copied) {
            return copied;
        }
        // On NFS or under a quota the data may be refused only here.
        if (const auto closed = out->close(); !closed) {
            return entry_failure(shown, closed.error());
        }
        items_.insert_or_assign(relative, PayloadItem{relative, false, entry_mode(entry)});
        return {};
    }

    // Writes the entry's data to `fd`, from the `n` bytes the first read gave on.
    Step copy_data(archive* a, la_ssize_t n, int fd, const DirectoryEntry& entry,
                   const std::string& shown) {
        std::uint64_t entry_bytes = 0;
        for (; n != 0; n = read_data(a)) {
            if (n < 0) {
                return unpack_failure(shown + ": " +
                                      stop_text(view_, "данные файла в архиве повреждены"));
            }
            entry_bytes += static_cast<std::uint64_t>(n);
            written_ += static_cast<std::uint64_t>(n);
            // An entry may not grow past the size the directory declares.
            if (entry_bytes > entry.size) {
                return unpack_failure(shown + ": данные больше заявленного размера");
            }
            if (written_ > limits_.max_bytes) {
                return unpack_failure(too_big_text(limits_));
            }
            const auto wrote = platform::write_all(
                fd, std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
            if (!wrote) {
                return entry_failure(shown, wrote.error());
            }
        }
        if (entry_bytes != entry.size) {
            return unpack_failure(shown + ": данные меньше заявленного размера");
        }
        return {};
    }

    la_ssize_t read_data(archive* a) {
        return libarchive().archive_read_data(a, buffer_.data(), buffer_.size());
    }

    const PackageView& view_;
    const std::filesystem::path& target_;
    const ExtractLimits& limits_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::uint64_t written_ = 0;  // of every entry so far
    std::map<std::filesystem::path, PayloadItem> items_;
};

}  // namespace

std::expected<std::vector<PayloadItem>, std::string> extract_update_archive(
    const std::filesystem::path& archive_path, const std::filesystem::path& target,
    ExtractLimits limits) {
    const Utf8Locale utf8;
    if (archive_library() == nullptr) {
        return directory_failure("в системе нет поддержки архивов ZIP");
    }
    if (!utf8) {
        return directory_failure("нет локали C.UTF-8");
    }
    const Fd file{::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return std::unexpected("Не удалось открыть архив: " + system_error_text(errno));
    }
    const auto directory = read_zip_directory(file.fd, limits);
    if (!directory) {
        return std::unexpected(directory.error());
    }
    const std::vector<DirectoryEntry>& entries = directory->entries;
    if (entries.empty()) {
        return std::vector<PayloadItem>{};
    }
    PackageView view{file.fd, directory->end};
    // libarchive must see the same entries before anything is written.
    if (auto same = for_each_header(view, entries, check_only); !same) {
        return std::unexpected(same.error());
    }
    EntryWriter writer(view, target, limits);
    if (auto done = for_each_header(view, entries, writer); !done) {
        return std::unexpected(done.error());
    }
    return std::move(writer).items();
}

}  // namespace vozor::update
