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

// Where the walk from the root stands: the levels still to open, the levels opened and
// checked, the last of them (or the root), and the links followed so far.
struct Walk {
    std::deque<std::string> pending;
    std::vector<std::string> done;
    Fd at;
    int links = 0;
};

std::unexpected<FolderRefused> refused(const Walk& walk, const std::string& name,
                                       const std::string& why, int error) {
    return std::unexpected(FolderRefused{joined(walk.done, name) + ": " + why, error});
}

std::unexpected<FolderRefused> system_refused(const Walk& walk, const std::string& name,
                                              int error) {
    return refused(walk, name, system_error_text(error), error);
}

// Checks the level just opened, `name` below what the walk has done; an own one is narrowed
// first when the rules ask.
std::expected<void, FolderRefused> checked(const Walk& walk, const Fd& level,
                                           const std::string& name, bool own,
                                           const FolderRules& rules, uid_t user) {
    struct stat info {};
    if (level.fd < 0 || ::fstat(level.fd, &info) != 0) {
        return system_refused(walk, name, errno);
    }
    if (own && rules.narrow && info.st_uid == user && (info.st_mode & 07777) != 0700) {
        const Fd opened{::openat(level.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (opened.fd < 0 || ::fchmod(opened.fd, 0700) != 0) {
            return system_refused(walk, name, errno);
        }
        info.st_mode = S_IFDIR | 0700;
    }
    if (const std::string why = untrusted_level(info, own, user); !why.empty()) {
        return refused(walk, name, why, EACCES);
    }
    return {};
}

// Starts the walk again at the root, checked.
std::expected<void, FolderRefused> from_root(Walk& walk, const FolderRules& rules, uid_t user) {
    walk.done.clear();
    walk.at = Fd{::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    return checked(walk, walk.at, {}, false, rules, user);
}

// The next level, `name`, could not be opened as a folder (`error`): when it is a link that may
// be followed, its target takes its place and the walk starts again at the root; else the
// folder is refused. `real` tells that the level must be a real folder.
std::expected<void, FolderRefused> follow_link(Walk& walk, const std::string& name, int error,
                                               bool real, const FolderRules& rules, uid_t user) {
    struct stat link {};
    if (::fstatat(walk.at.fd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode)) {
        return system_refused(walk, name, error);
    }
    if (real) {
        return refused(walk, name, "ссылка вместо каталога", ELOOP);
    }
    if (link.st_uid != user && link.st_uid != 0) {
        return refused(walk, name, "ссылка принадлежит другому пользователю", ELOOP);
    }
    if (++walk.links > kMaxLinks) {
        return refused(walk, name, "слишком много ссылок", ELOOP);
    }
    const auto target = read_link(walk.at.fd, name, link.st_size);
    if (!target) {
        return system_refused(walk, name, target.error());
    }
    walk.pending.pop_front();
    walk.pending = through_link(walk.done, *target, std::move(walk.pending));
    return from_root(walk, rules, user);
}

}  // namespace

std::expected<Fd, FolderRefused> open_private_folder(const std::filesystem::path& folder,
                                                     const FolderRules& rules) {
    const uid_t user = rules.user == static_cast<uid_t>(-1) ? ::geteuid() : rules.user;
    Walk walk;
    for (const std::filesystem::path& part : folder.relative_path()) {
        if (!part.empty() && part != ".") {
            walk.pending.push_back(part.native());
        }
    }
    if (!folder.is_absolute() || walk.pending.empty() ||
        std::find(walk.pending.begin(), walk.pending.end(), "..") != walk.pending.end()) {
        return std::unexpected(FolderRefused{folder.string() + ": путь не подходит", EINVAL});
    }
    const auto own_levels = static_cast<std::size_t>(std::max(rules.own_levels, 0));
    const auto real_levels =
        std::max(own_levels, static_cast<std::size_t>(std::max(rules.real_levels, 0)));
    if (auto root = from_root(walk, rules, user); !root) {
        return std::unexpected(root.error());
    }
    while (!walk.pending.empty()) {
        const std::string name = walk.pending.front();
        const bool own = walk.pending.size() <= own_levels;
        constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Fd next{::openat(walk.at.fd, name.c_str(), kFlags)};
        if (next.fd < 0 && errno == ENOENT && rules.create) {
            if (::mkdirat(walk.at.fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
                return system_refused(walk, name, errno);
            }
            next = Fd{::openat(walk.at.fd, name.c_str(), kFlags)};
        }
        if (next.fd < 0) {
            const bool real = walk.pending.size() <= real_levels;
            if (auto followed = follow_link(walk, name, errno, real, rules, user); !followed) {
                return std::unexpected(followed.error());
            }
            continue;
        }
        if (auto level = checked(walk, next, name, own, rules, user); !level) {
            return std::unexpected(level.error());
        }
        walk.done.push_back(name);
        walk.pending.pop_front();
        walk.at = std::move(next);
    }
    return std::move(walk.at);
}

}  // namespace vozor::platform
