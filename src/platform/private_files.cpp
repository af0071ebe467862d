/*
 * Finds, creates and clears the folder for short-lived screenshot files. clipboard_images_dir only
 * builds the path, and ensure_private_dir makes and checks it. That check comes before
 * create_private_file, whose own link test covers just the last name of the path, not the folders
 * above it.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/app_folders.h"
#include "platform/private_folder.h"
#include "platform/system_info.h"

namespace vozor::platform {
namespace {

// Has to run right after the failing call, before another one can overwrite errno.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Unset, empty and relative values all give an empty path, which makes the caller try its next
// choice.
std::filesystem::path env_folder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') {
        return {};
    }
    return value;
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
    return base / kScreenshotsParentFolder / kScreenshotsFolder;
}

std::expected<void, FolderRefused> ensure_private_dir(const std::filesystem::path& dir) {
    // Two own levels cover the two folders that clipboard_images_dir adds to its base. The opened
    // descriptor is closed again on return.
    if (auto opened = open_private_folder(dir, {.own_levels = 2, .create = true, .narrow = true});
        !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return {};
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
    // A folder that is missing or cannot be opened counts as having nothing to remove.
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
