// Qt Quick Test runner for the accessibility walk: each test file gets a
// fresh MainWindow as App (with recording handlers); the singleton Access
// puts it in the sample states, walks the window as a screen reader would
// (access_walk.h) and acts on its nodes.

#include <QAccessible>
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

    // The objects of the shown nodes, or of all the tree holds.
    Q_INVOKABLE QList<QObject*> node_objects(QQuickItem* item, bool all = false) const {
        using vozor::test::Nodes;
        return item && item->window()
                   ? vozor::test::node_objects(*item->window(), all ? Nodes::All : Nodes::Shown)
                   : QList<QObject*>{};
    }
    // The object of the shown node "role:name", or null.
    Q_INVOKABLE QObject* node(QQuickItem* item, const QString& node) const {
        if (!item || !item->window()) {
            return nullptr;
        }
        const QStringList names = vozor::test::shown_nodes(*item->window());
        const QList<QObject*> objects = vozor::test::node_objects(*item->window());
        const qsizetype at = names.indexOf(node);
        return at >= 0 && at < objects.size() ? objects[at] : nullptr;
    }
    Q_INVOKABLE bool reads_shown(QObject* object) const {
        QAccessibleInterface* face =
            object ? QAccessible::queryAccessibleInterface(object) : nullptr;
        return face && !face->state().invisible;
    }
    Q_INVOKABLE QStringList actions(QObject* object) const {
        QAccessibleInterface* face =
            object ? QAccessible::queryAccessibleInterface(object) : nullptr;
        return face && face->actionInterface() ? face->actionInterface()->actionNames()
                                               : QStringList{};
    }
    // Runs every action the node names, or the press where it names none.
    Q_INVOKABLE void act_all(QObject* object) const {
        QAccessibleInterface* face =
            object ? QAccessible::queryAccessibleInterface(object) : nullptr;
        QAccessibleActionInterface* actions = face ? face->actionInterface() : nullptr;
        if (actions == nullptr) {
            return;
        }
        QStringList names = actions->actionNames();
        if (names.isEmpty()) {
            names << QAccessibleActionInterface::pressAction();
        }
        for (const QString& name : names) {
            actions->doAction(name);
        }
    }
};

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        // As with a screen reader attached: the Controls build their
        // accessible parts.
        QAccessible::setActive(true);
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Calls", &log);
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Access", &access_);
    }
    void window_ready(vozor::MainWindow& window, QQmlEngine&) override { access_.window = &window; }

    Access access_;
};

QUICK_TEST_MAIN_WITH_SETUP(access_qml, Setup)

#include "access_quick_test.moc"
