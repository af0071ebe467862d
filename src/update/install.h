#pragma once

// The install of an accepted offer, in order: the download and its SHA-256 check
// (package_download.h), the payload folder, the program check (program_check.h), the update
// script. Plain C++; apply_update blocks and runs on the install worker thread.

#include <expected>
#include <filesystem>
#include <string>

#include <sys/types.h>

#include "core/state.h"
#include "update/archive.h"
#include "update/package_download.h"
#include "update/script.h"

namespace vozor::update {

struct InstallSetup {
    std::filesystem::path executable;  // the running program's file; empty when unknown
    // The file whose class, byte order and machine a new program must have; the build's
    // own when it cannot be read.
    std::filesystem::path own_program = "/proc/self/exe";
    std::filesystem::path updates_folder;
    pid_t program_pid = 0;
    DownloadSetup download;  // the package's fetch and check, before the payload
    ExtractLimits extract;
    int script_wait_seconds = 60;
};

// For the running program: /proc/self/exe, the private updates folder, its own process id,
// and DownloadSetup's bounds.
InstallSetup default_install_setup();

// Runs every step up to starting the update script; the error is the user's text. A
// package whose executable is no program for this machine is refused before the script.
std::expected<void, std::string> apply_update(const UpdateOffer& offer,
                                              const ProgressCallback& progress,
                                              const InstallSetup& setup);

}  // namespace vozor::update
