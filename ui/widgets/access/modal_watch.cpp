#include "modal_watch.h"

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <utility>

#include "item_facts.h"
#include "tree_changes.h"

namespace vozor {

namespace {

bool shown(const QQuickItem& item) {
    return item.isVisible() && !qFuzzyIsNull(item.opacity());
}

bool is_dialog(const QQuickItem& item) {
    const QObject* a = accessible_attached(item);
    return a != nullptr && !attached_flag(a, "ignored") &&
           a->property("role").toInt() == static_cast<int>(QAccessible::Dialog);
}

// Whether the window draws `item`: it and every item above it up to
// `content` are shown.
bool drawn(const QQuickItem& item, const QQuickItem* content) {
    for (const QQuickItem* up = &item; up != nullptr; up = up->parentItem()) {
        if (up == content) {
            return true;
        }
        if (!shown(*up)) {
            return false;
        }
    }
    return false;
}

// Whether the window draws `a` before `b`: an item before what lies in it,
// siblings by z and then as declared.
bool drawn_before(const QQuickItem& a, const QQuickItem& b) {
    QList<const QQuickItem*> from_a;
    QList<const QQuickItem*> from_b;
    for (const QQuickItem* up = &a; up != nullptr; up = up->parentItem()) {
        from_a.prepend(up);
    }
    for (const QQuickItem* up = &b; up != nullptr; up = up->parentItem()) {
        from_b.prepend(up);
    }
    qsizetype same = 0;
    while (same < from_a.size() && same < from_b.size() && from_a[same] == from_b[same]) {
        ++same;
    }
    if (same == 0 || same == from_b.size()) {
        return false;  // apart, the same, or `b` holds `a`
    }
    if (same == from_a.size()) {
        return true;  // `a` holds `b`
    }
    const QQuickItem* under_a = from_a[same];
    const QQuickItem* under_b = from_b[same];
    if (under_a->z() != under_b->z()) {
        return under_a->z() < under_b->z();
    }
    const QList<QQuickItem*> siblings = from_a[same - 1]->childItems();
    return siblings.indexOf(under_a) < siblings.indexOf(under_b);
}

// Whether `item` lies in the window's layer of popups (a drop-down's list,
// an edit menu), which opens from the dialog in front.
bool in_popup_layer(const QQuickItem& item) {
    for (const QQuickItem* up = &item; up != nullptr; up = up->parentItem()) {
        if (up->inherits("QQuickOverlay")) {
            return true;
        }
    }
    return false;
}

bool covered_by(const QQuickItem& item, const QQuickItem* front) {
    return front != nullptr && front != &item && !front->isAncestorOf(&item) &&
           !item.isAncestorOf(front) && !in_popup_layer(item);
}

void visit_items(QQuickItem& item, const std::function<void(QQuickItem&)>& each) {
    each(item);
    for (QQuickItem* child : item.childItems()) {
        visit_items(*child, each);
    }
}

void hear_dialog(QQuickItem& item);

// The watch of one window, its child. The check of what the front dialog
// covers runs once the event loop is back, after the change.
class ModalWatch : public QObject {
public:
    static ModalWatch& of(QQuickWindow& window) {
        QPointer<ModalWatch>& watch = watches()[&window];
        if (watch == nullptr) {
            watch = new ModalWatch(window);
        }
        return *watch;
    }

    // The dialog drawn last among those shown in the window, or null. The
    // dialogs are looked for again after the tree changed; whether each
    // shows is read anew.
    QQuickItem* front() {
        if (looked_ != tree_generation()) {
            look_for_dialogs();
        }
        QQuickItem* front = nullptr;
        for (QQuickItem* dialog : std::as_const(dialogs_)) {
            if (dialog != nullptr && dialog->window() == &window_ && is_dialog(*dialog) &&
                drawn(*dialog, window_.contentItem()) &&
                (front == nullptr || drawn_before(*front, *dialog))) {
                front = dialog;
            }
        }
        return front;
    }

    void schedule() {
        if (pending_) {
            return;
        }
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                check();
            },
            Qt::QueuedConnection);
    }

private:
    explicit ModalWatch(QQuickWindow& window) : QObject(&window), window_(window) {}

    // A window gone leaves a null entry, taken by the next one there.
    static QHash<const QQuickWindow*, QPointer<ModalWatch>>& watches() {
        static QHash<const QQuickWindow*, QPointer<ModalWatch>> all;
        return all;
    }

    void look_for_dialogs() {
        dialogs_.clear();
        visit_items(*window_.contentItem(), [this](QQuickItem& item) {
            follow_tree(item);
            if (is_dialog(item)) {
                dialogs_.append(&item);
                hear_dialog(item);
            }
        });
        looked_ = tree_generation();
    }

    struct Hidden {
        QPointer<QQuickItem> item;
        bool ignored;  // a Qt interface taken out of the tree
    };

    void check() {
        QQuickItem* front = this->front();
        if (front == front_ && (front != nullptr || hidden_.isEmpty())) {
            return;
        }
        front_ = front;
        const QList<Hidden> before = std::exchange(hidden_, {});
        visit_items(*window_.contentItem(), [&](QQuickItem& item) {
            QObject* a = accessible_attached(item);
            if (a == nullptr || !covered_by(item, front)) {
                return;
            }
            if (qt_control(item)) {
                if (!attached_flag(a, "ignored")) {
                    a->setProperty("ignored", true);
                    hidden_.append({&item, true});
                }
            } else if (!attached_flag(a, "ignored")) {
                hidden_.append({&item, false});
                QAccessibleEvent event(&item, QAccessible::ObjectHide);
                QAccessible::updateAccessibility(&event);
            }
        });
        for (const Hidden& was : before) {
            if (was.item == nullptr || covered_by(*was.item, front)) {
                continue;
            }
            if (was.ignored) {
                if (QObject* a = accessible_attached(*was.item)) {
                    a->setProperty("ignored", false);
                }
            } else {
                QAccessibleEvent event(was.item, QAccessible::ObjectShow);
                QAccessible::updateAccessibility(&event);
            }
        }
    }

    QQuickWindow& window_;
    QList<QPointer<QQuickItem>> dialogs_;  // as last looked for
    quint64 looked_ = 0;                   // the tree generation then
    QPointer<QQuickItem> front_;           // as last told
    QList<Hidden> hidden_;
    bool pending_ = false;
};

void schedule_check(QQuickWindow* window) {
    if (window != nullptr) {
        ModalWatch::of(*window).schedule();
    }
}

// The dialogs whose showing, hiding, move to another window and going away
// have their window checked; an entry turns null when its item goes.
QList<QPointer<QQuickItem>>& heard_dialogs() {
    static QList<QPointer<QQuickItem>> dialogs;
    return dialogs;
}

void hear_dialog(QQuickItem& dialog) {
    QList<QPointer<QQuickItem>>& heard = heard_dialogs();
    if (heard.contains(&dialog)) {
        return;
    }
    heard.removeIf([](const QPointer<QQuickItem>& item) { return item == nullptr; });
    heard.append(&dialog);
    QQuickItem* item = &dialog;
    QPointer<QQuickWindow> window = item->window();
    QObject::connect(item, &QQuickItem::visibleChanged, item,
                     [item] { schedule_check(item->window()); });
    QObject::connect(item, &QQuickItem::opacityChanged, item,
                     [item] { schedule_check(item->window()); });
    QObject::connect(item, &QQuickItem::windowChanged, item, [window](QQuickWindow* now) mutable {
        schedule_check(window);
        window = now;
        schedule_check(now);
    });
    // The context outlives the item: the window, while it lasts.
    if (window != nullptr) {
        QObject::connect(item, &QObject::destroyed, window.data(),
                         [window] { schedule_check(window); });
    }
}

}  // namespace

void watch_dialog(QQuickItem& item) {
    if (is_dialog(item)) {
        hear_dialog(item);
        schedule_check(item.window());
    }
}

bool covered(const QQuickItem& item) {
    QQuickWindow* window = item.window();
    return window != nullptr && covered_by(item, ModalWatch::of(*window).front());
}

}  // namespace vozor
