#pragma once

// A folder of the user's own, opened and checked one level at a time from the root, so that
// nobody else can redirect what is made or read in it.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

#include "platform/fd_io.h"

namespace vozor::platform {

struct FolderRules {
    // The user the folder must belong to; by default this process's effective user.
    uid_t user = static_cast<uid_t>(-1);
    // How many of the last levels must be real folders (never links) of the user's that no one
    // else may write to. Every level above belongs to the user or to root, and no one else may
    // write to it unless it is root's and sticky (as /tmp is).
    int own_levels = 1;
    // How many of the last levels must be real folders, not links (the own levels always are).
    int real_levels = 0;
    // Missing levels are made with mode 0700, each under a level already checked.
    bool create = false;
    // The user's own levels get mode 0700.
    bool narrow = false;
};

struct FolderRefused {
    std::string text;  // the level's path and why, in Russian
    int error = 0;     // errno; EACCES for a level that fails the check, ELOOP for a link
};

// Opens the absolute `folder` as the rules say. A link above the real levels is followed when it
// belongs to the user or to root and its folder passed the check (so only they can change it);
// the path it leads to is then checked again from the root, at most 40 links in all. The
// descriptor is an O_PATH one, for openat and fstat.
std::expected<Fd, FolderRefused> open_private_folder(const std::filesystem::path& folder,
                                                     const FolderRules& rules = {});

}  // namespace vozor::platform
