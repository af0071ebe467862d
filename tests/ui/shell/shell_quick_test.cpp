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

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        vozor::install_ui_fonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Calls", &log_);
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        windows_.next(log_);
    }

private:
    vozor::test::CallLog log_;
    vozor::test::WindowPerFile windows_;
};

QUICK_TEST_MAIN_WITH_SETUP(shell_qml, Setup)

#include "shell_quick_test.moc"
