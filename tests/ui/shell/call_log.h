#pragma once

// Records every callback that QML raises on a MainWindow, with its
// arguments and the value of user_menu_open at the moment it was raised.
// UI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class QQmlEngine;

namespace vozor {
class MainWindow;
}

namespace vozor::test {

class CallLog : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Installs a recording handler in every callback slot of `window`.
    void attach(MainWindow& window);

    // "name" for a callback without arguments, else "name(arg, ...)".
    Q_INVOKABLE QStringList calls() const { return calls_; }
    // user_menu_open as it was when each call of calls() was raised.
    Q_INVOKABLE QVariantList menu_open_at_call() const { return menu_open_; }
    Q_INVOKABLE void clear() {
        calls_.clear();
        menu_open_.clear();
    }

private:
    void record(const MainWindow& window, QString call);

    QStringList calls_;
    QVariantList menu_open_;
};

// The windows of a Quick Test run: next() gives a fresh MainWindow with `log`
// attached (cleared first) and publishes it as App. Windows of earlier test
// files stay alive, since their engines may still refer to them.
class WindowPerFile {
public:
    WindowPerFile();
    ~WindowPerFile();
    WindowPerFile(const WindowPerFile&) = delete;
    WindowPerFile& operator=(const WindowPerFile&) = delete;

    MainWindow& next(CallLog& log);

private:
    std::vector<std::unique_ptr<MainWindow>> windows_;
};

// The set-up of a Quick Test run (QUICK_TEST_MAIN_WITH_SETUP): the UI fonts,
// the accessible interfaces of the controls, the Basic style, the static modules' import path and, for each test file, a
// fresh MainWindow published as App with `log` attached. A run registers its
// own singletons in register_types() and reaches each file's window in
// window_ready().
class QuickTestSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);

protected:
    virtual void register_types() {}
    virtual void window_ready(MainWindow& /*window*/, QQmlEngine& /*engine*/) {}

    CallLog log;

private:
    WindowPerFile windows_;
};

}  // namespace vozor::test
