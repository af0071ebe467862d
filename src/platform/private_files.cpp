#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_info.h"

namespace vozor::platform {
namespace {

constexpr const char* kAppFolder = "duduvodavorar";
constexpr const char* kImagesFolder = "clipboard-images";

std::error_code last_error() {
    return {errno, std::generic_category()};
}

std::filesystem::path env_folder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') {
        return {};
    }
    return value;
}

// One level: created with 0700 when missing, else checked and tightened.
std::expected<void, std::error_code> private_level(const std::filesystem::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_error());
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    struct stat info {};
    std::error_code error;
    if (::fstat(fd, &info) != 0) {
        error = last_error();
    } else if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error = std::make_error_code(std::errc::permission_denied);
    } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        error = last_error();
    }
    ::close(fd);
    if (error) {
        return std::unexpected(error);
    }
    return {};
}

}  // namespace

std::filesystem::path clipboard_images_dir() {
    std::filesystem::path base = env_folder("XDG_RUNTIME_DIR");
    if (base.empty()) {
        base = env_folder("XDG_CACHE_HOME");
    }
    if (base.empty()) {
        base = home_dir() / ".cache";
    }
    return base / kAppFolder / kImagesFolder;
}

std::expected<void, std::error_code> ensure_private_dir(const std::filesystem::path& dir) {
    const std::filesystem::path parent = dir.parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent.parent_path(), error);
    if (error) {
        return std::unexpected(error);
    }
    if (auto made = private_level(parent); !made) {
        return made;
    }
    return private_level(dir);
}

std::expected<int, std::error_code> create_private_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(last_error());
    }
    return fd;
}

void remove_screenshot_files(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    if (error) {
        return;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("screenshot-") && name.ends_with(".png")) {
            ::unlink(entry.path().c_str());
        }
    }
}

}  // namespace vozor::platform
