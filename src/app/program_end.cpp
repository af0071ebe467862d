#include "app/program_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "api/endpoints.h"
#include "core/store_writer.h"
#include "core/worker_pool.h"
#include "platform/private_files.h"
#include "shell/app_context.h"

namespace vozor {
namespace {

// The pipe from the signal handler to the event loop: [0] read by the loop, [1] written by
// the handler.
int stop_pipe[2] = {-1, -1};

void on_stop_signal(int /*signal*/) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(stop_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void install_stop_handlers(QCoreApplication& app) {
    if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(stop_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char bytes[16];
        while (::read(stop_pipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // One ignored by whoever started the program (nohup, a shell's background job) stays
        // ignored.
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    std::atexit(remove_unfinished_downloads);
}

void end_program(const AppContext& ctx) {
    remove_unfinished_downloads();
    worker_pool().resume();
    // The store gets what is queued, also while another process holds its lock, for a bounded
    // time; then a sign-out still on its way to the portal. A write still waiting is left to
    // the writer's thread, which ends with the process.
    using std::chrono::milliseconds;
    const auto quitting = std::chrono::steady_clock::now();
    ctx.api->store.writer->flush(std::chrono::seconds(4));
    const auto spent =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - quitting);
    worker_pool().wait_exit_guards(std::max(milliseconds(0), milliseconds(3000) - spent));
    // Pasted screenshots do not outlive the program.
    platform::remove_screenshot_files(platform::clipboard_images_dir());
}

}  // namespace vozor
