/*
 * Answers an assistive technology's questions about an item from its Accessible attached object
 * and its live properties. The child list alone is kept, until tree_generation() moves on. Going
 * down, collect_children passes through items that are not exposed, and parent() skips the same
 * ones going up, so both directions describe one tree. What covered() reports as behind a dialog
 * reads invisible, and actionNames() and doAction() both refuse it.
 */
#include "item_accessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <array>

#include "item_facts.h"
#include "modal_watch.h"
#include "tree_changes.h"

namespace vozor {

namespace {

// Seen by assistive technologies: declared with Accessible and not ignored.
bool exposed(const QQuickItem& item) {
    const QObject* attached = accessible_attached(item);
    return attached != nullptr && !attached_flag(attached, "ignored");
}

// The actions an attached object offers through its handlers, with the
// signal that runs each.
struct AttachedAction {
    QString name;
    const char* signal;
};
// Built once, since the names are translated strings. The signatures are looked up in the
// meta-object as written, so they must stay in normalized form; the order here is the order in
// which actions are offered.
const std::array<AttachedAction, 10>& attached_actions() {
    using A = QAccessibleActionInterface;
    static const std::array<AttachedAction, 10> actions = {{
        {A::pressAction(), "pressAction()"},
        {A::toggleAction(), "toggleAction()"},
        {A::increaseAction(), "increaseAction()"},
        {A::decreaseAction(), "decreaseAction()"},
        {A::scrollUpAction(), "scrollUpAction()"},
        {A::scrollDownAction(), "scrollDownAction()"},
        {A::scrollLeftAction(), "scrollLeftAction()"},
        {A::scrollRightAction(), "scrollRightAction()"},
        {A::previousPageAction(), "previousPageAction()"},
        {A::nextPageAction(), "nextPageAction()"},
    }};
    return actions;
}

// Where a shown item lies on the screen; empty while it is not shown.
QRect screen_rect(const QQuickItem& item) {
    QQuickWindow* window = item.window();
    if (window == nullptr || !item.isVisible() || qFuzzyIsNull(item.opacity())) {
        return {};
    }
    // If either side is zero, both are taken from the implicit size: an item 0 by 20 with an
    // implicit size of 80 by 16 reads 80 by 16.
    QSizeF size(item.width(), item.height());
    if (size.isEmpty()) {
        size = QSizeF(item.implicitWidth(), item.implicitHeight());
    }
    const QPointF origin = window->mapToGlobal(item.mapToScene(QPointF(0, 0)));
    return QRectF(origin, size).toRect();
}

// The nearest items below `item` that assistive technologies see.
void collect_children(QQuickItem& item, QList<QQuickItem*>& out) {
    // Followed before its children are read, and the children before they are tested, so that
    // skipped items are watched as well: a change below one of them alters this list too.
    follow_tree(item);
    for (QQuickItem* child : item.childItems()) {
        follow_tree(*child);
        if (exposed(*child)) {
            out.append(child);
        } else {
            // A plain row holding two exposed buttons gives its two buttons in its own place.
            collect_children(*child, out);
        }
    }
}

bool checkable_role(QAccessible::Role role) {
    return role == QAccessible::CheckBox || role == QAccessible::RadioButton;
}

}  // namespace

// The connection and the queued call belong to the item and capture only the item, so they stay
// valid if this interface is deleted first. The event marks which state changed, not its new
// value; a listener asks state() for that.
ItemAccessible::ItemAccessible(QQuickItem* item) : QAccessibleObject(item) {
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
    // QML sets the role after the interface is made.
    QMetaObject::invokeMethod(
        item, [item] { watch_dialog(*item); }, Qt::QueuedConnection);
}

// Null once the item is destroyed, so the questions below may be asked only while isValid() holds.
QQuickItem* ItemAccessible::item() const {
    return static_cast<QQuickItem*>(object());
}

QObject* ItemAccessible::attached() const {
    return accessible_attached(*item());
}

QWindow* ItemAccessible::window() const {
    return item()->window();
}

QAccessibleInterface* ItemAccessible::parent() const {
    QQuickWindow* window = item()->window();
    const QQuickItem* content = window != nullptr ? window->contentItem() : nullptr;
    // Stops at the window's content item, for which the window itself answers. An item in no
    // window and with no exposed ancestor has no parent.
    for (QQuickItem* up = item()->parentItem(); up != nullptr && up != content;
         up = up->parentItem()) {
        if (exposed(*up)) {
            return QAccessible::queryAccessibleInterface(up);
        }
    }
    return window != nullptr ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

// Rebuilt when the generation differs from the one last read, so a run of child(0), child(1) and
// so on walks the tree once. The returned reference shows the new list after a rebuild.
const QList<QQuickItem*>& ItemAccessible::children() const {
    if (children_read_ != tree_generation()) {
        children_.clear();
        collect_children(*item(), children_);
        children_read_ = tree_generation();
    }
    return children_;
}

int ItemAccessible::childCount() const {
    return static_cast<int>(children().size());
}

QAccessibleInterface* ItemAccessible::child(int index) const {
    const QList<QQuickItem*>& items = children();
    return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items[index])
                                              : nullptr;
}

int ItemAccessible::indexOfChild(const QAccessibleInterface* face) const {
    return face != nullptr
               ? static_cast<int>(children().indexOf(qobject_cast<QQuickItem*>(face->object())))
               : -1;
}

QAccessibleInterface* ItemAccessible::childAt(int x, int y) const {
    // A copy, so the iterators hold even if a question asked in the loop rebuilds the kept list.
    const QList<QQuickItem*> items = children();
    // Backwards, because later siblings are drawn over earlier ones of the same z.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(*it);
        if (face == nullptr || face->state().invisible) {
            continue;
        }
        // Asked before the child's own rectangle is tested: the deepest match wins, and a
        // grandchild may reach outside its parent.
        if (QAccessibleInterface* inner = face->childAt(x, y)) {
            return inner;
        }
        if (face->rect().contains(x, y)) {
            return face;
        }
    }
    return nullptr;
}

QAccessible::Role ItemAccessible::role() const {
    bool ok = false;
    // A missing property fails the conversion and an undeclared role reads NoRole; both fall
    // through to the role by type.
    const QObject* a = attached();
    const int declared = a != nullptr ? a->property("role").toInt(&ok) : 0;
    if (ok && declared != QAccessible::NoRole) {
        return static_cast<QAccessible::Role>(declared);
    }
    return undeclared_role();
}

// The roles Qt gives the items QML declares without one.
QAccessible::Role ItemAccessible::undeclared_role() const {
    if (item()->inherits("QQuickText")) {
        return QAccessible::StaticText;
    }
    // Must come before the button test: a menu item is also an abstract button and would read as
    // one.
    if (item()->inherits("QQuickMenuItem")) {
        return QAccessible::MenuItem;
    }
    if (item()->inherits("QQuickAbstractButton")) {
        return QAccessible::Button;
    }
    return QAccessible::Client;
}

QString ItemAccessible::text(QAccessible::Text kind) const {
    const QObject* a = attached();
    switch (kind) {
        case QAccessible::Name:
            return a != nullptr ? a->property("name").toString() : QString();
        case QAccessible::Description:
            return a != nullptr ? a->property("description").toString() : QString();
        default:
            return {};
    }
}

QRect ItemAccessible::rect() const {
    return screen_rect(*item());
}

QAccessible::State ItemAccessible::state() const {
    QAccessible::State state;
    const QObject* a = attached();
    state.checkable = attached_flag(a, "checkable");
    state.checked = attached_flag(a, "checked");
    state.pressed = attached_flag(a, "pressed");
    state.selected = attached_flag(a, "selected");
    state.selectable = attached_flag(a, "selectable");
    state.defaultButton = attached_flag(a, "defaultButton");
    state.checkStateMixed = attached_flag(a, "checkStateMixed");
    state.multiLine = attached_flag(a, "multiLine");
    state.searchEdit = attached_flag(a, "searchEdit");
    state.readOnly = attached_flag(a, "readOnly");
    state.editable = attached_flag(a, "editable");
    // A check box or radio button reads checked by its own property even where Accessible.checked
    // is not declared.
    if (checkable_role(role()) && item()->property("checked").toBool()) {
        state.checked = true;
    }
    const QRect shown = rect();
    QQuickWindow* window = item()->window();
    // An item reads either invisible or offscreen, not both. For a window 800 wide at x 100, a
    // shown item starting at x 950 lies past its right edge and is offscreen.
    if (shown.isNull() || window == nullptr || !window->isVisible() || covered(*item())) {
        state.invisible = true;
    } else if (!QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).intersects(shown)) {
        state.offscreen = true;
    }
    // Only what the keyboard reaches is focusable.
    state.focusable = item()->activeFocusOnTab();
    state.focused = item()->hasActiveFocus();
    state.disabled = !item()->isEnabled();
    return state;
}

void* ItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface) {
        // The cast is needed: the caller turns the untyped pointer straight back into an action
        // interface, which lies at another address than this object's first base.
        return static_cast<QAccessibleActionInterface*>(this);
    }
    return QAccessibleObject::interface_cast(type);
}

QStringList ItemAccessible::actionNames() const {
    QStringList names;
    if (covered(*item())) {
        return names;
    }
    const QObject* a = attached();
    // Toggling is offered even without a handler, since doAction can flip the property itself. The
    // test in the loop keeps it from being listed twice: a check box with press and toggle
    // handlers that Tab reaches offers toggle, press and set focus.
    if (checkable_role(role())) {
        names << toggleAction();
    }
    for (const AttachedAction& action : attached_actions()) {
        if (!names.contains(action.name) && a != nullptr && signal_connected(*a, action.signal)) {
            names << action.name;
        }
    }
    if (state().focusable) {
        names << setFocusAction();
    }
    return names;
}

void ItemAccessible::doAction(const QString& name) {
    // Tested again here, as the item may have been disabled or covered since the names were read.
    if (!item()->isEnabled() || covered(*item())) {
        return;
    }
    if (name == setFocusAction()) {
        item()->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    QObject* a = attached();
    for (const AttachedAction& action : attached_actions()) {
        if (action.name == name && a != nullptr && signal_connected(*a, action.signal)) {
            const QMetaObject* meta = a->metaObject();
            // Emits the attached signal, which runs the QML handler. The return keeps the fallback
            // below from toggling a second time.
            meta->method(meta->indexOfSignal(action.signal)).invoke(a);
            return;
        }
    }
    // Reached only when no handler is connected for this name. Press then counts as toggle: an
    // unchecked box becomes checked.
    if (checkable_role(role()) && (name == toggleAction() || name == pressAction())) {
        item()->setProperty("checked", !item()->property("checked").toBool());
    }
}

}  // namespace vozor
