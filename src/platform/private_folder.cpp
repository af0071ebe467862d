#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

#include "platform/fd_io.h"

namespace vozor::platform {
namespace {

constexpr int kMaxLinks = 40;

std::string joined(const std::vector<std::string>& levels, const std::string& last = {}) {
    std::string path;
    for (const std::string& level : levels) {
        path += '/' + level;
    }
    if (!last.empty()) {
        path += '/' + last;
    }
    return path.empty() ? "/" : path;
}

// Why a level cannot be trusted; empty when it can.
std::string untrusted_level(const struct stat& info, bool own, uid_t user) {
    const bool others_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (info.st_uid != user && (own || info.st_uid != 0)) {
        return "каталог принадлежит другому пользователю";
    }
    if (others_write && (own || (info.st_mode & S_ISVTX) == 0 || info.st_uid != 0)) {
        return "в каталог могут писать другие пользователи";
    }
    return {};
}

std::expected<std::string, int> read_link(int at, const std::string& name, off_t size) {
    std::string target(static_cast<std::size_t>(std::max<off_t>(size, 0)) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(at, name.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::unexpected(errno);
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The levels a link's target names, read from `done` (real folders only, so ".." is the
// parent), followed by the levels still to open.
std::deque<std::string> through_link(const std::vector<std::string>& done,
                                     const std::filesystem::path& target,
                                     std::deque<std::string> rest) {
    std::vector<std::string> levels = target.is_absolute() ? std::vector<std::string>{} : done;
    for (const std::filesystem::path& part : target.relative_path()) {
        if (part == "..") {
            if (!levels.empty()) {
                levels.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            levels.push_back(part.native());
        }
    }
    rest.insert(rest.begin(), levels.begin(), levels.end());
    return rest;
}

}  // namespace

std::expected<Fd, FolderRefused> open_private_folder(const std::filesystem::path& folder,
                                                     const FolderRules& rules) {
    const uid_t user = rules.user == static_cast<uid_t>(-1) ? ::geteuid() : rules.user;
    std::deque<std::string> pending;
    for (const std::filesystem::path& part : folder.relative_path()) {
        if (!part.empty() && part != ".") {
            pending.push_back(part.native());
        }
    }
    if (!folder.is_absolute() || pending.empty() ||
        std::find(pending.begin(), pending.end(), "..") != pending.end()) {
        return std::unexpected(FolderRefused{folder.string() + ": путь не подходит", EINVAL});
    }
    const auto own_levels = static_cast<std::size_t>(std::max(rules.own_levels, 0));
    const auto real_levels =
        std::max(own_levels, static_cast<std::size_t>(std::max(rules.real_levels, 0)));
    std::vector<std::string> done;
    const auto refused = [&](const std::string& name, const std::string& why, int error) {
        return std::unexpected(FolderRefused{joined(done, name) + ": " + why, error});
    };
    const auto system_refused = [&](const std::string& name, int error) {
        return refused(name, system_error_text(error), error);
    };
    // Checks the level just opened; the own ones are narrowed first when asked.
    const auto checked = [&](const Fd& level, const std::string& name,
                             bool own) -> std::expected<void, FolderRefused> {
        struct stat info {};
        if (level.fd < 0 || ::fstat(level.fd, &info) != 0) {
            return system_refused(name, errno);
        }
        if (own && rules.narrow && info.st_uid == user && (info.st_mode & 07777) != 0700) {
            const Fd opened{::openat(level.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
            if (opened.fd < 0 || ::fchmod(opened.fd, 0700) != 0) {
                return system_refused(name, errno);
            }
            info.st_mode = S_IFDIR | 0700;
        }
        if (const std::string why = untrusted_level(info, own, user); !why.empty()) {
            return refused(name, why, EACCES);
        }
        return {};
    };

    Fd at{::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (auto root = checked(at, {}, false); !root) {
        return std::unexpected(root.error());
    }
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        const bool own = pending.size() <= own_levels;
        constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Fd next{::openat(at.fd, name.c_str(), kFlags)};
        if (next.fd < 0 && errno == ENOENT && rules.create) {
            if (::mkdirat(at.fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
                return system_refused(name, errno);
            }
            next = Fd{::openat(at.fd, name.c_str(), kFlags)};
        }
        if (next.fd < 0) {
            const int error = errno;
            struct stat link {};
            if (::fstatat(at.fd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(link.st_mode)) {
                return system_refused(name, error);
            }
            if (pending.size() <= real_levels) {
                return refused(name, "ссылка вместо каталога", ELOOP);
            }
            if (link.st_uid != user && link.st_uid != 0) {
                return refused(name, "ссылка принадлежит другому пользователю", ELOOP);
            }
            if (++links > kMaxLinks) {
                return refused(name, "слишком много ссылок", ELOOP);
            }
            const auto target = read_link(at.fd, name, link.st_size);
            if (!target) {
                return system_refused(name, target.error());
            }
            pending.pop_front();
            pending = through_link(done, *target, std::move(pending));
            done.clear();
            at = Fd{::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
            if (auto root = checked(at, {}, false); !root) {
                return std::unexpected(root.error());
            }
            continue;
        }
        if (auto level = checked(next, name, own); !level) {
            return std::unexpected(level.error());
        }
        done.push_back(name);
        pending.pop_front();
        at = std::move(next);
    }
    return at;
}

}  // namespace vozor::platform
