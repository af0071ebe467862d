/*
 * Finds and checks the folder for update files and turns text from the feed into single file names
 * inside it. The folder checks are left to platform::open_private_folder, with options that differ
 * between creating and merely opening.
 */
#include "update/folders.h"

#include <cstdlib>

#include "platform/app_folders.h"
#include "platform/utf8.h"

namespace vozor::update {

std::expected<Fd, FolderRefused> open_updates_folder(const std::filesystem::path& folder) {
    return platform::open_private_folder(folder, {.own_levels = 1, .real_levels = 2});
}

std::filesystem::path default_updates_folder() {
    std::filesystem::path cache;
    // A relative or empty value is skipped and HOME is tried next; when neither is absolute the
    // result is an empty path, which ensure_private_folder refuses.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        cache = std::filesystem::path(home) / ".cache";
    }
    if (cache.empty()) {
        return {};
    }
    return cache / platform::kUpdatesParentFolder / platform::kUpdatesFolder;
}

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
    if (folder.empty() || !folder.has_parent_path()) {
        return std::unexpected(std::string("не найден каталог для обновлений"));
    }
    if (auto checked = platform::open_private_folder(
            folder, {.own_levels = 2, .create = true, .narrow = true});
        !checked) {
        return std::unexpected(checked.error().text);
    }
    return {};
}

std::string download_name(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    // The query goes before the search for the last slash, because it may hold slashes itself:
    // "pkg.zip?from=a/b" must give "pkg.zip", not "b".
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
    // These would name a folder rather than a file; apply_update refuses the empty name.
    if (name == "." || name == "..") {
        name.clear();
    }
    return name;
}

// With separators replaced the result is one path component: "1.2/3" gives "payload-1.2_3".
std::string payload_folder_name(std::string_view version) {
    std::string name = "payload-";
    for (char c : version) {
        name += (c == '\\' || c == '/' || c == ':') ? '_' : c;
    }
    return name;
}

}  // namespace vozor::update
