#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "update/folders.h"

namespace vozor::update {
namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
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
    const char* text = archive_error_string(a);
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

std::expected<void, std::string> extract_update_archive(const std::filesystem::path& archive_path,
                                                        const std::filesystem::path& target,
                                                        ExtractLimits limits) {
    Fd file{::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return std::unexpected("Не удалось открыть архив: " + system_error_text(errno));
    }
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    if (!reader) {
        return std::unexpected(std::string("Не удалось прочитать архив: нет памяти"));
    }
    archive* a = reader.get();
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_fd(a, file.fd, 64 * 1024) != ARCHIVE_OK) {
        return std::unexpected("Не удалось прочитать архив: " + archive_text(a));
    }

    std::vector<char> buffer(64 * 1024);
    std::uint64_t written = 0;
    std::uint64_t declared = 0;
    std::size_t entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        if (status < ARCHIVE_WARN) {
            return std::unexpected(
                (entries == 0 ? "Не удалось прочитать архив: " : "Ошибка чтения архива: ") +
                archive_text(a));
        }
        if (++entries > limits.max_entries) {
            return unpack_failure("в архиве больше " + std::to_string(limits.max_entries) +
                                  " записей");
        }
        const char* stored = archive_entry_pathname(entry);
        if (stored == nullptr) {
            stored = archive_entry_pathname_utf8(entry);
        }
        const std::string_view name = stored != nullptr ? stored : "";
        if (archive_entry_is_encrypted(entry) != 0) {
            return std::unexpected("Ошибка чтения архива: " + lossy_utf8(name) +
                                   ": запись зашифрована");
        }
        const std::string too_big =
            "распакованные файлы больше " + std::to_string(limits.max_bytes >> 20) + " МиБ";
        if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > 0) {
            declared += static_cast<std::uint64_t>(archive_entry_size(entry));
            if (declared > limits.max_bytes) {
                return unpack_failure(too_big);
            }
        }
        const std::filesystem::path relative = sanitised_entry_path(name);
        if (relative.empty()) {
            continue;
        }
        const std::filesystem::path path = target / relative;
        std::error_code ec;
        if (name.ends_with('/')) {
            std::filesystem::create_directories(path, ec);
            if (ec) {
                return unpack_failure(lossy_utf8(relative.native()) + ": " + ec.message());
            }
            continue;
        }
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return unpack_failure(lossy_utf8(relative.native()) + ": " + ec.message());
        }
        Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)};
        if (out.fd < 0) {
            return unpack_failure(lossy_utf8(relative.native()) + ": " + system_error_text(errno));
        }
        ::fchmod(out.fd, 0644);
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
            if (n == 0) {
                break;
            }
            if (n < 0) {
                return unpack_failure(lossy_utf8(relative.native()) + ": " + archive_text(a));
            }
            written += static_cast<std::uint64_t>(n);
            if (written > limits.max_bytes) {
                return unpack_failure(too_big);
            }
            if (!write_all(out.fd, buffer.data(), static_cast<std::size_t>(n))) {
                return unpack_failure(lossy_utf8(relative.native()) + ": " +
                                      system_error_text(errno));
            }
        }
    }
}

}  // namespace vozor::update
