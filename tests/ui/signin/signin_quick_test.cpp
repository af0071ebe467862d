// Qt Quick Test runner for the sign-in screens. Every test file gets a fresh
// MainWindow as the singleton App; its three sign-in callbacks are counted
// by the singleton Raised, which QML reads.

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>
#include <vector>

#include "call_log.h"
#include "shell/mainwindow.h"

// A statically linked QML plugin has to be named in the program, or the import of its module in
// the tests finds nothing.
Q_IMPORT_QML_PLUGIN(Vozor_SignInPlugin)

class Raised : public QObject {
    Q_OBJECT
    Q_PROPERTY(int sign_in MEMBER sign_in_ NOTIFY changed)
    Q_PROPERTY(int register_account MEMBER register_account_ NOTIFY changed)
    Q_PROPERTY(int send_password_recovery MEMBER send_password_recovery_ NOTIFY changed)

public:
    // One Raised serves all test files, so the counts start again at zero with each fresh window.
    // The handlers keep a pointer to this object, which must outlive their use.
    void attach(vozor::MainWindow& window) {
        sign_in_ = register_account_ = send_password_recovery_ = 0;
        window.handlers.sign_in.install([this] { bump(sign_in_); });
        window.handlers.register_account.install([this] { bump(register_account_); });
        window.handlers.send_password_recovery.install([this] { bump(send_password_recovery_); });
    }

    // For a test that needs zero counts within the same window; the handlers stay installed.
    Q_INVOKABLE void reset() {
        sign_in_ = register_account_ = send_password_recovery_ = 0;
        emit changed();
    }

signals:
    void changed();

private:
    // Takes the counter by reference so that the three handlers share the signal: two sign-ins
    // leave sign_in at 2 and the others unchanged.
    void bump(int& counter) {
        ++counter;
        emit changed();
    }

    int sign_in_ = 0;
    int register_account_ = 0;
    int send_password_recovery_ = 0;
};

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        qmlRegisterSingletonInstance("SignInTest", 1, 0, "Raised", &raised_);
    }
    void window_ready(vozor::MainWindow& window, QQmlEngine&) override { raised_.attach(window); }

    Raised raised_;
};

QUICK_TEST_MAIN_WITH_SETUP(signin_qml, Setup)

#include "signin_quick_test.moc"
