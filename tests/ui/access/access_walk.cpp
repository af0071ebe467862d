/*
 * Two recursive walks feed the checks on a window: visit goes through the accessible tree,
 * visit_items through the tree of QQuickItems. check_node judges the nodes of the first;
 * takes_clicks picks pointer areas from the second, and check_area ties each of them to its
 * nearest ancestor with an accessible interface. Findings go as text into one QStringList that
 * access_problems hands down by reference, so those about nodes come before those about areas.
 * shown_nodes and node_objects use the first walk only to collect.
 */
#include "access_walk.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

#include "widgets/access/item_facts.h"

namespace vozor::test {

namespace {

// Serves both the node lists and the messages. A role outside the switch gets its number in the
// text, so two unlisted roles can still be told apart.
QString role_name(const QAccessibleInterface& face) {
    switch (face.role()) {
        case QAccessible::Button:
            return QStringLiteral("push button");
        case QAccessible::CheckBox:
            return QStringLiteral("check box");
        case QAccessible::RadioButton:
            return QStringLiteral("radio button");
        case QAccessible::PageTab:
            return QStringLiteral("page tab");
        case QAccessible::MenuItem:
            return QStringLiteral("menu item");
        case QAccessible::PopupMenu:
            return QStringLiteral("popup menu");
        case QAccessible::Link:
            return QStringLiteral("link");
        case QAccessible::ComboBox:
            return QStringLiteral("combo box");
        case QAccessible::EditableText:
            // Both kinds of field share one Qt role; only the state bit sets a password field
            // apart.
            return face.state().passwordEdit ? QStringLiteral("password text")
                                             : QStringLiteral("text");
        case QAccessible::StaticText:
            return QStringLiteral("label");
        case QAccessible::Paragraph:
            return QStringLiteral("paragraph");
        case QAccessible::List:
            return QStringLiteral("list");
        case QAccessible::ListItem:
            return QStringLiteral("list item");
        case QAccessible::Dialog:
            return QStringLiteral("dialog");
        case QAccessible::ScrollBar:
            return QStringLiteral("scroll bar");
        case QAccessible::Graphic:
            return QStringLiteral("image");
        case QAccessible::ProgressBar:
            return QStringLiteral("progress bar");
        case QAccessible::Window:
            return QStringLiteral("frame");
        default:
            return QStringLiteral("role %1").arg(static_cast<int>(face.role()));
    }
}

// Roles a user acts on or reads a value from: they need a name.
bool needs_name(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::PageTab:
        case QAccessible::MenuItem:
        case QAccessible::PopupMenu:
        case QAccessible::Link:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::List:
        case QAccessible::ListItem:
        case QAccessible::Dialog:
        case QAccessible::ScrollBar:
        case QAccessible::Graphic:
            return true;
        // Static text, paragraphs, progress bars and windows land here too, so an empty name on
        // one of them is not reported.
        default:
            return false;
    }
}

// A node that a press acts on: a control with a press, toggle or step.
bool pressable(QAccessibleInterface& face) {
    QAccessibleActionInterface* actions = face.actionInterface();
    if (actions == nullptr) {
        return false;
    }
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction()) ||
           names.contains(QAccessibleActionInterface::increaseAction());
}

// The object names from the window down to `item`, for the messages.
QString where(const QQuickItem* item) {
    QStringList names;
    // Goes upwards but prepends, so the outermost name comes first: an unnamed item between "page"
    // and "save" leaves page/save. A null item, as from a node whose object is no QQuickItem,
    // skips the loop and gives the fallback text.
    for (; item != nullptr; item = item->parentItem()) {
        if (!item->objectName().isEmpty()) {
            names.prepend(item->objectName());
        }
    }
    return names.isEmpty() ? QStringLiteral("(unnamed item)") : names.join(QLatin1Char('/'));
}

QString describe(QAccessibleInterface& face) {
    const QString name = face.text(QAccessible::Name);
    auto* item = qobject_cast<QQuickItem*>(face.object());
    // One arg() call fills all three places in a single pass. With chained calls, a "%1" inside a
    // node's name would be taken for a place to fill.
    return QStringLiteral("%1 \"%2\" at %3").arg(role_name(face), name, where(item));
}

bool hidden_on_purpose(const QQuickItem& item) {
    // No attached object counts as not hidden, and so does one without the property, since an
    // invalid QVariant converts to false.
    const QObject* attached = accessible_attached(item);
    return attached != nullptr && attached->property("ignored").toBool();
}

// Depth first over the nodes below `face`: the shown ones, or all.
void visit(QAccessibleInterface* face, const std::function<void(QAccessibleInterface&)>& each,
           Nodes which = Nodes::Shown) {
    // With Nodes::Shown an invisible node cuts off its whole subtree, whatever the children's own
    // state says; Nodes::All goes on through it. Null is checked here because the callers pass
    // child(i) on unchecked.
    if (face == nullptr || !face->isValid() || (which == Nodes::Shown && face->state().invisible)) {
        return;
    }
    each(*face);
    for (int i = 0; i < face->childCount(); ++i) {
        visit(face->child(i), each, which);
    }
}

void visit_nodes(QQuickWindow& window, const std::function<void(QAccessibleInterface&)>& each,
                 Nodes which = Nodes::Shown) {
    // The window's own node is not visited, only those below it. Without an interface for the
    // window the walk visits nothing and reports no error.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    if (root == nullptr) {
        return;
    }
    for (int i = 0; i < root->childCount(); ++i) {
        visit(root->child(i), each, which);
    }
}

void check_node(QAccessibleInterface& face, QStringList& problems) {
    const QAccessible::Role role = face.role();
    // Neither role says what the node is. Returning here leaves one message for such a node
    // instead of adding more about its name or state.
    if (role == QAccessible::NoRole || role == QAccessible::Client) {
        problems << QStringLiteral("no role: %1").arg(describe(face));
        return;
    }
    // A name made only of spaces counts as missing.
    if (needs_name(role) && face.text(QAccessible::Name).trimmed().isEmpty()) {
        problems << QStringLiteral("no name: %1").arg(describe(face));
    }
    if (auto* item = qobject_cast<QQuickItem*>(face.object())) {
        // isEnabled() is the effective state, false also under a disabled ancestor, so a node on a
        // disabled page has to read disabled as well. A node whose object is no item has nothing
        // to be compared with.
        if (face.state().disabled != !item->isEnabled()) {
            problems << QStringLiteral("reads %1 while %2: %3")
                            .arg(face.state().disabled ? "disabled" : "enabled",
                                 item->isEnabled() ? "enabled" : "disabled", describe(face));
        }
    }
    if (face.state().passwordEdit) {
        QAccessibleTextInterface* text = face.textInterface();
        // The text can be read in two ways, as the Value or through the text interface, and either
        // one is reported. Masked characters count too, as any non-empty value does.
        if (!face.text(QAccessible::Value).isEmpty() ||
            (text != nullptr && text->characterCount() > 0)) {
            problems << QStringLiteral("password readable: %1").arg(describe(face));
        }
    }
}

// A shown pointer area that takes left clicks and runs something on them.
bool takes_clicks(const QQuickItem& item) {
    // The type is matched by class name, which also takes in types derived from it. isVisible() is
    // the effective state, so areas on hidden pages drop out here.
    if (!item.inherits("QQuickMouseArea") || !item.isVisible()) {
        return false;
    }
    const auto buttons = item.property("acceptedButtons").value<Qt::MouseButtons>();
    if (!(buttons & Qt::LeftButton)) {
        return false;
    }
    // One connected signal of the five is enough. An area with none of them, for example one that
    // only follows hovering, is not treated as a control.
    for (const char* signal :
         {"clicked(QQuickMouseEvent*)", "pressed(QQuickMouseEvent*)", "released(QQuickMouseEvent*)",
          "doubleClicked(QQuickMouseEvent*)", "pressAndHold(QQuickMouseEvent*)"}) {
        if (signal_connected(item, signal)) {
            return true;
        }
    }
    return false;
}

// The labels that the area covers, for saying which one stands for a button.
QString covered_label(QQuickItem& area, QAccessibleInterface* within) {
    if (within == nullptr) {
        return {};
    }
    // Both rectangles are mapped to the scene, because the area and a label can have different
    // parents and their own coordinates would not compare.
    const QRectF box = area.mapRectToScene(QRectF(0, 0, area.width(), area.height()));
    QString found;
    visit(within, [&](QAccessibleInterface& face) {
        auto* item = qobject_cast<QQuickItem*>(face.object());
        // The walk cannot be stopped early, so the test on found keeps the first match while the
        // rest goes by. A label with an empty name leaves found empty for the next one. Overlap is
        // enough; the label need not lie wholly inside.
        if (found.isEmpty() && face.role() == QAccessible::StaticText && item != nullptr &&
            box.intersects(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())))) {
            found = face.text(QAccessible::Name);
        }
    });
    return found;
}

void check_area(QQuickItem& area, QQuickWindow& window, QStringList& problems) {
    if (hidden_on_purpose(area)) {
        return;
    }
    QAccessibleInterface* owner = nullptr;
    // Asks the area itself first, then its ancestors, stopping before the content item. The
    // nearest interface becomes the owner even when a pressable control sits further up.
    for (QQuickItem* up = &area; up != nullptr && up != window.contentItem();
         up = up->parentItem()) {
        owner = QAccessible::queryAccessibleInterface(up);
        if (owner != nullptr) {
            break;
        }
    }
    // A control under a dialog is out of reach until the dialog goes.
    if (owner != nullptr && owner->state().invisible) {
        return;
    }
    if (owner == nullptr || !pressable(*owner)) {
        // The label for the message is looked for below the owner, or in the whole window when
        // there is no owner.
        QAccessibleInterface* scope = owner;
        if (scope == nullptr) {
            scope = QAccessible::queryAccessibleInterface(&window);
        }
        const QString label = covered_label(area, scope);
        problems
            << QStringLiteral("no control to press for the click area %1%2")
                   .arg(where(&area),
                        label.isEmpty()
                            ? QString()
                            : QStringLiteral(" (the label \"%1\" stands for a button)").arg(label));
        return;
    }
    // A MouseArea's own `enabled` stops only its clicks; the item's stops
    // the whole subtree.
    const bool off = !area.isEnabled() || !area.property("enabled").toBool();
    if (off && !owner->state().disabled) {
        problems << QStringLiteral("reads enabled while its click area is off: %1")
                        .arg(describe(*owner));
    }
}

// Visits an item before its children and, unlike visit, enters invisible items too; takes_clicks
// filters those out.
void visit_items(QQuickItem& item, const std::function<void(QQuickItem&)>& each) {
    each(item);
    for (QQuickItem* child : item.childItems()) {
        visit_items(*child, each);
    }
}

}  // namespace

QStringList shown_nodes(QQuickWindow& window, NodeState state) {
    QStringList nodes;
    visit_nodes(window, [&](QAccessibleInterface& face) {
        const QAccessible::State now = face.state();
        // Drops single nodes, not branches: an enabled panel is left out while a disabled button
        // inside it is still listed. A node that reads both readOnly and editable does not count
        // as read-only.
        if ((state == NodeState::Disabled && !now.disabled) ||
            (state == NodeState::ReadOnly && (!now.readOnly || now.editable))) {
            return;
        }
        nodes << role_name(face) + QLatin1Char(':') + face.text(QAccessible::Name);
    });
    return nodes;
}

QList<QObject*> node_objects(QQuickWindow& window, Nodes which) {
    QList<QObject*> objects;
    // The pointers are borrowed and last only as long as their objects. An interface with no
    // object behind it puts a null in the list.
    visit_nodes(
        window, [&](QAccessibleInterface& face) { objects << face.object(); }, which);
    return objects;
}

QStringList access_problems(QQuickWindow& window) {
    QStringList problems;
    visit_nodes(window, [&](QAccessibleInterface& face) { check_node(face, problems); });
    // Areas are sought among the items, because one without an accessible interface would not turn
    // up in the node walk.
    visit_items(*window.contentItem(), [&](QQuickItem& item) {
        if (takes_clicks(item)) {
            check_area(item, window, problems);
        }
    });
    return problems;
}

}  // namespace vozor::test
