#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/shared_library.h"
#include "update/folders.h"

namespace vozor::update {
namespace {

// libarchive, opened when the first package is unpacked.
struct ArchiveLibrary {
    decltype(&::archive_entry_is_encrypted) archive_entry_is_encrypted;
    decltype(&::archive_entry_pathname) archive_entry_pathname;
    decltype(&::archive_entry_pathname_utf8) archive_entry_pathname_utf8;
    decltype(&::archive_entry_size) archive_entry_size;
    decltype(&::archive_entry_size_is_set) archive_entry_size_is_set;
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
        return VOZOR_BIND(archive_entry_is_encrypted) && VOZOR_BIND(archive_entry_pathname) &&
               VOZOR_BIND(archive_entry_pathname_utf8) && VOZOR_BIND(archive_entry_size) &&
               VOZOR_BIND(archive_entry_size_is_set) && VOZOR_BIND(archive_error_string) &&
               VOZOR_BIND(archive_read_data) && VOZOR_BIND(archive_read_free) &&
               VOZOR_BIND(archive_read_new) && VOZOR_BIND(archive_read_next_header) &&
               VOZOR_BIND(archive_read_open_fd) &&
               VOZOR_BIND(archive_read_support_format_zip_seekable);
#undef VOZOR_BIND
    });
}

// Only once open_archive has found the library.
const ArchiveLibrary& libarchive() {
    return *archive_library();
}

struct ArchiveCloser {
    void operator()(archive* a) const { libarchive().archive_read_free(a); }
};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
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

std::expected<void, std::string> unpack_failure(std::string what) {
    return std::unexpected("Ошибка распаковки: " + std::move(what));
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

namespace {

struct OpenArchive {
    Fd file;
    std::unique_ptr<archive, ArchiveCloser> reader;
};

std::expected<void, std::string> open_archive(const std::filesystem::path& path,
                                              OpenArchive& opened) {
    if (archive_library() == nullptr) {
        return std::unexpected(
            std::string("Не удалось прочитать архив: нет библиотеки libarchive"));
    }
    opened.file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened.file.fd < 0) {
        return std::unexpected("Не удалось открыть архив: " + system_error_text(errno));
    }
    opened.reader.reset(libarchive().archive_read_new());
    if (!opened.reader) {
        return std::unexpected(std::string("Не удалось прочитать архив: нет памяти"));
    }
    libarchive().archive_read_support_format_zip_seekable(opened.reader.get());
    if (libarchive().archive_read_open_fd(opened.reader.get(), opened.file.fd, 64 * 1024) !=
        ARCHIVE_OK) {
        return std::unexpected("Не удалось прочитать архив: " + archive_text(opened.reader.get()));
    }
    return {};
}

std::string too_big_text(const ExtractLimits& limits) {
    return "распакованные файлы больше " + std::to_string(limits.max_bytes >> 20) + " МиБ";
}

std::string too_many_text(const ExtractLimits& limits) {
    return "в архиве больше " + std::to_string(limits.max_entries) + " записей";
}

// Opens the archive and hands each entry's header, in directory order, to `on_entry`
// (archive*, archive_entry*) -> expected<void, string>; the first failure ends the walk.
// Counts the entries against the cap.
template <typename OnEntry>
std::expected<void, std::string> for_each_entry(const std::filesystem::path& path,
                                                const ExtractLimits& limits, OnEntry on_entry) {
    OpenArchive opened;
    if (auto ok = open_archive(path, opened); !ok) {
        return ok;
    }
    archive* a = opened.reader.get();
    for (std::size_t entries = 0;;) {
        archive_entry* entry = nullptr;
        const int status = libarchive().archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        if (status < ARCHIVE_WARN) {
            return std::unexpected(
                (entries == 0 ? "Не удалось прочитать архив: " : "Ошибка чтения архива: ") +
                archive_text(a));
        }
        if (++entries > limits.max_entries) {
            return unpack_failure(too_many_text(limits));
        }
        if (auto done = on_entry(a, entry); !done) {
            return done;
        }
    }
}

}  // namespace

std::expected<void, std::string> extract_update_archive(const std::filesystem::path& archive_path,
                                                        const std::filesystem::path& target,
                                                        ExtractLimits limits) {
    // The directory first, without the data: the declared sizes must fit the cap before
    // anything is written.
    std::uint64_t declared_total = 0;
    auto fits = for_each_entry(
        archive_path, limits,
        [&](archive*, archive_entry* entry) -> std::expected<void, std::string> {
            if (libarchive().archive_entry_size_is_set(entry) != 0 &&
                libarchive().archive_entry_size(entry) > 0) {
                declared_total +=
                    static_cast<std::uint64_t>(libarchive().archive_entry_size(entry));
                if (declared_total > limits.max_bytes) {
                    return unpack_failure(too_big_text(limits));
                }
            }
            return {};
        });
    if (!fits) {
        return fits;
    }

    std::vector<char> buffer(64 * 1024);
    std::uint64_t written = 0;
    return for_each_entry(
        archive_path, limits,
        [&](archive* a, archive_entry* entry) -> std::expected<void, std::string> {
            const char* stored = libarchive().archive_entry_pathname(entry);
            if (stored == nullptr) {
                stored = libarchive().archive_entry_pathname_utf8(entry);
            }
            const std::string_view name = stored != nullptr ? stored : "";
            if (libarchive().archive_entry_is_encrypted(entry) != 0) {
                return std::unexpected("Ошибка чтения архива: " + lossy_utf8(name) +
                                       ": запись зашифрована");
            }
            // An entry may not grow past the size its header declares.
            const std::uint64_t declared =
                libarchive().archive_entry_size_is_set(entry) != 0 &&
                        libarchive().archive_entry_size(entry) >= 0
                    ? static_cast<std::uint64_t>(libarchive().archive_entry_size(entry))
                    : std::numeric_limits<std::uint64_t>::max();
            const std::filesystem::path relative = sanitised_entry_path(name);
            if (relative.empty()) {
                return {};
            }
            const std::filesystem::path path = target / relative;
            const std::string shown = lossy_utf8(relative.native());
            std::error_code ec;
            if (name.ends_with('/')) {
                std::filesystem::create_directories(path, ec);
                if (ec) {
                    return unpack_failure(shown + ": " + ec.message());
                }
                return {};
            }
            std::filesystem::create_directories(path.parent_path(), ec);
            if (ec) {
                return unpack_failure(shown + ": " + ec.message());
            }
            Fd out{
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
            if (out.fd < 0) {
                return unpack_failure(shown + ": " + system_error_text(errno));
            }
            ::fchmod(out.fd, 0644);
            std::uint64_t entry_bytes = 0;
            for (;;) {
                const la_ssize_t n =
                    libarchive().archive_read_data(a, buffer.data(), buffer.size());
                if (n == 0) {
                    break;
                }
                if (n < 0) {
                    return unpack_failure(shown + ": " + archive_text(a));
                }
                entry_bytes += static_cast<std::uint64_t>(n);
                written += static_cast<std::uint64_t>(n);
                if (entry_bytes > declared) {
                    return unpack_failure(shown + ": данные больше заявленного размера");
                }
                if (written > limits.max_bytes) {
                    return unpack_failure(too_big_text(limits));
                }
                if (!write_all(out.fd, buffer.data(), static_cast<std::size_t>(n))) {
                    return unpack_failure(shown + ": " + system_error_text(errno));
                }
            }
            return {};
        });
}

}  // namespace vozor::update
