// The UI thread of the updater tests: a QGuiApplication with the UI queue open, so
// completions posted by workers run while a test pumps events.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "shell/app_context.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    vozor::open_ui_queue(&app);
    const int result = RUN_ALL_TESTS();
    vozor::close_ui_queue();
    return result;
}
