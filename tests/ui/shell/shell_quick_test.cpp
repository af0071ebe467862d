// Qt Quick Test runner for the shell's QML. Every test file gets a fresh
// MainWindow as the singleton App, with recording handlers in all of its
// callback slots; QML reads the record through the singleton Calls.

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>
#include <vector>

#include "call_log.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Calls", &log);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(shell_qml, Setup)
