#include "update/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/utf8.h"

namespace vozor::update {
namespace {

// Opens `path` as a folder without following a link, checks its owner and narrows its mode.
std::expected<void, std::string> make_private(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(path.string() + ": " + system_error_text(errno));
    }
    struct stat info {};
    std::expected<void, std::string> result;
    if (::fstat(fd, &info) != 0) {
        result = std::unexpected(path.string() + ": " + system_error_text(errno));
    } else if (info.st_uid != ::geteuid()) {
        result = std::unexpected(path.string() + ": владелец каталога другой пользователь");
    } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        result = std::unexpected(path.string() + ": " + system_error_text(errno));
    }
    ::close(fd);
    return result;
}

// Why a level of a folder's path cannot be trusted; empty when it can.
std::string untrusted_level(const struct stat& info, bool own_level) {
    const uid_t user = ::geteuid();
    const bool others_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (info.st_uid != user && (own_level || info.st_uid != 0)) {
        return "владелец каталога другой пользователь";
    }
    if (others_write && (own_level || (info.st_mode & S_ISVTX) == 0 || info.st_uid != 0)) {
        return "в каталог могут писать другие пользователи";
    }
    return {};
}

}  // namespace

std::expected<Fd, FolderRefused> open_private_folder(const std::filesystem::path& folder) {
    std::vector<std::string> parts;
    for (const std::filesystem::path& part : folder.relative_path()) {
        if (!part.empty() && part != ".") {
            parts.push_back(part.native());
        }
    }
    if (!folder.is_absolute() || parts.empty() ||
        std::find(parts.begin(), parts.end(), "..") != parts.end()) {
        return std::unexpected(FolderRefused{folder.string() + ": путь не подходит"});
    }
    Fd at{::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    std::filesystem::path path = "/";
    for (std::size_t i = 0;; ++i) {
        struct stat info {};
        if (at.fd < 0 || ::fstat(at.fd, &info) != 0) {
            return std::unexpected(FolderRefused{path.string() + ": " + system_error_text(errno)});
        }
        if (const std::string why = untrusted_level(info, i == parts.size()); !why.empty()) {
            return std::unexpected(FolderRefused{path.string() + ": " + why});
        }
        if (i == parts.size()) {
            return at;
        }
        path /= parts[i];
        Fd next{::openat(at.fd, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (next.fd < 0) {
            const int error = errno;
            struct stat link {};
            if (::fstatat(at.fd, parts[i].c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(link.st_mode)) {
                return std::unexpected(FolderRefused{path.string() + ": ссылка вместо каталога"});
            }
            return std::unexpected(
                FolderRefused{path.string() + ": " + system_error_text(error), error == ENOENT});
        }
        at = std::move(next);
    }
}

std::filesystem::path default_updates_folder() {
    std::filesystem::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        cache = std::filesystem::path(home) / ".cache";
    }
    if (cache.empty()) {
        return {};
    }
    return cache / "DuduvOdavorarClient" / "updates";
}

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
    if (folder.empty() || !folder.has_parent_path()) {
        return std::unexpected(std::string("не найден каталог для обновлений"));
    }
    const std::filesystem::path parent = folder.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(parent.parent_path(), ec);
    if (ec) {
        return std::unexpected(parent.parent_path().string() + ": " + ec.message());
    }
    for (const std::filesystem::path& level : {parent, folder}) {
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(level.string() + ": " + system_error_text(errno));
        }
        if (auto made = make_private(level); !made) {
            return made;
        }
    }
    if (auto checked = open_private_folder(folder); !checked) {
        return std::unexpected(checked.error().text);
    }
    return {};
}

std::string download_name(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t slash = rest.rfind('/');
    // No "/" after the scheme: the host alone names no file.
    std::string name(slash == std::string_view::npos
                         ? (scheme == std::string_view::npos ? rest : std::string_view{})
                         : rest.substr(slash + 1));
    for (char& c : name) {
        if (c == '\\' || c == ':' || c == '\0') {
            c = '_';
        }
    }
    if (name == "." || name == "..") {
        name.clear();
    }
    return name;
}

std::string payload_folder_name(std::string_view version) {
    std::string name = "payload-";
    for (char c : version) {
        name += (c == '\\' || c == '/' || c == ':') ? '_' : c;
    }
    return name;
}

std::string system_error_text(int error) {
    return std::system_category().message(error);
}

Fd::~Fd() {
    if (fd >= 0) {
        ::close(fd);
    }
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

}  // namespace vozor::update
