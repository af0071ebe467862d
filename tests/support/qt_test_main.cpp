// Test main for the Qt tests of the shell and the app: an offscreen QApplication with the
// UI fonts and the UI queue open, and a private home so that nothing the
// tests store or register reaches the user's own.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

#include "core/worker_pool.h"
#include "shell/app_context.h"
#include "shell/fonts.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qunsetenv("XDG_DESKTOP_DIR");
    QApplication app(argc, argv);
    vozor::install_ui_fonts();
    vozor::open_ui_queue(&app);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a test left running (a sign-out at its portal) ends before the statics it uses go.
    vozor::worker_pool().resume();
    (void)vozor::worker_pool().wait_idle(std::chrono::seconds(30));
    vozor::close_ui_queue();
    return result;
}
