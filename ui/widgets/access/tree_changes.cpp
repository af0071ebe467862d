/*
 * Keeps one counter that readers save beside what they read; a different value later means reading
 * again. Following an item ties its child list, its destruction and its Accessible's role and
 * ignored flag to that counter. An item may be followed before its Accessible exists; a later
 * follow() or made() then connects that half.
 */
#include "tree_changes.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include "item_facts.h"

namespace vozor {

namespace {

// One, a child of the application.
class TreeChanges : public QObject {
    Q_OBJECT

public:
    static TreeChanges& instance() {
        static QPointer<TreeChanges> changes;
        // The application deletes its child; the QPointer then reads null and the next call makes
        // another.
        if (changes == nullptr) {
            changes = new TreeChanges(QCoreApplication::instance());
        }
        return *changes;
    }

    quint64 generation() const { return generation_; }

    void follow(QQuickItem& item) {
        auto at = followed_.find(&item);
        if (at == followed_.end()) {
            at = followed_.insert(&item, false);
            connect(&item, &QQuickItem::childrenChanged, this, &TreeChanges::changed);
            // Without the removal, a new item at the same address would pass for one already
            // followed, and its child changes would go unseen.
            connect(&item, &QObject::destroyed, this, [this, key = &item] {
                followed_.remove(key);
                changed();
            });
        }
        if (!at.value()) {
            at.value() = follow_accessible(item);
        }
    }

    void made(QQuickItem& item) {
        const auto at = followed_.constFind(&item);
        // An item that no reader followed changes nothing that was read, so the counter stays.
        if (at != followed_.cend() && !at.value()) {
            follow(item);
            changed();
        }
    }

private slots:
    void changed() { ++generation_; }

private:
    using QObject::QObject;

    // Whether `item` has an Accessible, now followed.
    bool follow_accessible(QQuickItem& item) {
        QObject* a = accessible_attached(item);
        if (a == nullptr) {
            return false;
        }
        const QMetaObject* meta = a->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("changed()"));
        for (const char* name : {"role", "ignored"}) {
            const QMetaMethod notify = meta->property(meta->indexOfProperty(name)).notifySignal();
            if (notify.isValid()) {
                connect(a, notify, this, slot);
            }
        }
        return true;
    }

    // Begins at 1, so a reader that starts from 0 reads on its first question.
    quint64 generation_ = 1;
    QHash<const QQuickItem*, bool> followed_;  // whether its Accessible is followed
};

}  // namespace

quint64 tree_generation() {
    return TreeChanges::instance().generation();
}

void follow_tree(QQuickItem& item) {
    TreeChanges::instance().follow(item);
}

void accessible_made(QQuickItem& item) {
    TreeChanges::instance().made(item);
}

}  // namespace vozor

#include "tree_changes.moc"
