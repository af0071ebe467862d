// The UI thread of the workflow tests: a QGuiApplication with the UI queue
// open, so completions posted by workers run while a test pumps events.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "shell/app_context.h"
#include "shell/fonts.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // No window is ever shown; test discovery runs without a display too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    vozor::install_ui_fonts();
    vozor::open_ui_queue(&app);
    const int result = RUN_ALL_TESTS();
    vozor::close_ui_queue();
    return result;
}
