#include "update/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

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

}  // namespace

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

}  // namespace vozor::update
