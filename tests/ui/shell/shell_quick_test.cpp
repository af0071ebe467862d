// Qt Quick Test runner for the shell's QML. Every test file gets a fresh
// MainWindow as the singleton App, with recording handlers in all of its
// callback slots; QML reads the record through the singleton Calls. The
// singleton Keyboard sends key events that TestCase cannot: the repeats of a
// held key.

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>
#include <QWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>
#include <vector>

#include "call_log.h"
#include "held_key.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

class Keyboard : public QObject {
    Q_OBJECT

public:
    // Holds `key` down in the focused window through `repeats` auto-repeats (held_key.h).
    Q_INVOKABLE void hold(int key, int repeats) {
        QWindow* window = QGuiApplication::focusWindow();
        QTEST_ASSERT(window);
        const QString text = key == Qt::Key_Return || key == Qt::Key_Enter
                                 ? QStringLiteral("\r")
                                 : QString(QChar(key)).toLower();
        vozor::test::hold_key(window, key, text, repeats);
    }
};

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Calls", &log);
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Keyboard", &keyboard_);
    }

    Keyboard keyboard_;
};

QUICK_TEST_MAIN_WITH_SETUP(shell_qml, Setup)

#include "shell_quick_test.moc"
