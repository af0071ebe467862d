// Qt Quick Test runner for the accessibility walk: each test file gets a
// fresh MainWindow as App (with recording handlers); the singleton Access
// puts it in the sample states and walks the window as a screen reader
// would (access_walk.h).

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include "access_walk.h"
#include "call_log.h"
#include "shell/mainwindow.h"
#include "shell_states.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

class Access : public QObject {
    Q_OBJECT

public:
    vozor::MainWindow* window = nullptr;

    // [{name, shows, disabled, read_only, below}] of every state.
    Q_INVOKABLE QVariantList states() const {
        QVariantList out;
        for (const auto& state : vozor::test::shell_states()) {
            out.append(QVariantMap{{QStringLiteral("name"), state.name},
                                   {QStringLiteral("shows"), state.shows},
                                   {QStringLiteral("disabled"), state.disabled},
                                   {QStringLiteral("read_only"), state.read_only},
                                   {QStringLiteral("below"), state.below}});
        }
        return out;
    }

    Q_INVOKABLE bool show(const QString& name) {
        return vozor::test::show_shell_state(*window, name);
    }

    // For the window that shows `item`.
    Q_INVOKABLE QStringList problems(QQuickItem* item) const {
        return item && item->window() ? vozor::test::access_problems(*item->window())
                                      : QStringList{QStringLiteral("no window")};
    }
    Q_INVOKABLE QStringList nodes(QQuickItem* item) const {
        return item && item->window() ? vozor::test::shown_nodes(*item->window()) : QStringList{};
    }
    // "role:name" of the shown nodes that read disabled, and read-only.
    Q_INVOKABLE QStringList disabled_nodes(QQuickItem* item) const {
        return item && item->window()
                   ? vozor::test::shown_nodes(*item->window(), vozor::test::NodeState::Disabled)
                   : QStringList{};
    }
    Q_INVOKABLE QStringList read_only_nodes(QQuickItem* item) const {
        return item && item->window()
                   ? vozor::test::shown_nodes(*item->window(), vozor::test::NodeState::ReadOnly)
                   : QStringList{};
    }
};

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Calls", &log);
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Access", &access_);
    }
    void window_ready(vozor::MainWindow& window, QQmlEngine&) override { access_.window = &window; }

    Access access_;
};

QUICK_TEST_MAIN_WITH_SETUP(access_qml, Setup)

#include "access_quick_test.moc"
