#pragma once

// An install into a test folder: the program "app/client", the updates folder "updates",
// and this process as the program the script waits for, 0 s, so it gives up at once and
// leaves the application folder alone. No hand-over delay.

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "update/install.h"

namespace vozor::test {

inline update::InstallSetup install_setup_in(const std::filesystem::path& dir) {
    using namespace std::chrono_literals;
    update::InstallSetup setup;
    setup.executable = dir / "app" / "client";
    setup.updates_folder = dir / "updates";
    setup.program_pid = ::getpid();
    setup.download.hand_over_delay = 0ms;
    setup.script_wait_seconds = 0;
    setup.download.http.head_timeout = 10s;
    setup.download.http.stall_timeout = 10s;
    return setup;
}

}  // namespace vozor::test
