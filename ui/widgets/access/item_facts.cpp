/*
 * Answers by Qt class name and by property through the meta-object system, since the classes asked
 * about are private to Qt Quick and have no public header. Protected Qt members are reached
 * through local subclasses. A missing attached object, engine or signal counts as a plain no.
 */
#include "item_facts.h"

#include <QMetaMethod>
#include <QObject>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>

namespace vozor {

namespace {

// Whether QML has completed `item`: set every property it is made with.
bool item_complete(const QQuickItem& item) {
    // QQuickItem::isComponentComplete is protected; a member pointer taken
    // through a subclass reaches it for any item.
    struct Probe : QQuickItem {
        static bool complete(const QQuickItem& item) {
            // The item need not be a Probe: the member is inherited, so the pointer's type is that
            // of a QQuickItem member, and the subclass lends nothing but access.
            return (item.*(&Probe::isComponentComplete))();
        }
    };
    return Probe::complete(item);
}

}  // namespace

QObject* accessible_attached(const QObject& item) {
    for (QObject* child : item.children()) {
        if (child->inherits("QQuickAccessibleAttached")) {
            return child;
        }
    }
    return nullptr;
}

bool attached_flag(const QObject* attached, const char* name) {
    return attached != nullptr && attached->property(name).toBool();
}

bool being_made(const QQuickItem& item) {
    if (!item_complete(item)) {
        return true;
    }
    // An item with no QML engine has nothing incubating, so its own completeness decides.
    const QQmlEngine* engine = qmlEngine(&item);
    const QQmlIncubationController* incubation =
        engine != nullptr ? engine->incubationController() : nullptr;
    return incubation != nullptr && incubation->incubatingObjectCount() > 0;
}

bool signal_connected(const QObject& object, const char* signature) {
    // QObject::isSignalConnected is protected, as above.
    struct Probe : QObject {
        static bool connected(const QObject& object, const QMetaMethod& signal) {
            return (object.*(&Probe::isSignalConnected))(signal);
        }
    };
    const QMetaObject* meta = object.metaObject();
    // The lookup gives -1 for a signal the class lacks, tested first because method() needs a
    // valid index.
    const int index = meta->indexOfSignal(signature);
    return index >= 0 && Probe::connected(object, meta->method(index));
}

bool is_text_input(const QQuickItem& item) {
    return item.inherits("QQuickTextInput") || item.inherits("QQuickTextEdit");
}

bool is_secret_input(const QQuickItem& input) {
    // Every echo mode but Normal, which is 0, counts as secret, NoEcho included.
    return input.inherits("QQuickTextInput") && input.property("echoMode").toInt() != 0;
}

bool is_combo_box(const QQuickItem& item) {
    return item.inherits("QQuickComboBox");
}

bool qt_control(const QQuickItem& item) {
    // Menu entries derive from QQuickAbstractButton, so the button test leaves them out too.
    return item.inherits("QQuickControl") && !item.inherits("QQuickAbstractButton") &&
           !is_combo_box(item);
}

}  // namespace vozor
