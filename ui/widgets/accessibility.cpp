#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QVariant>

#include <algorithm>
#include <array>
#include <utility>

#include "combo_accessible.h"
#include "modal_watch.h"
#include "text_boundaries.h"
#include "text_events.h"
#include "text_offsets.h"
#include "tree_changes.h"

namespace vozor {

bool signal_connected(const QObject& object, const char* signature) {
    // QObject::isSignalConnected is protected; a member pointer taken
    // through a subclass reaches it for any object.
    struct Probe : QObject {
        static bool connected(const QObject& object, const QMetaMethod& signal) {
            return (object.*(&Probe::isSignalConnected))(signal);
        }
    };
    const QMetaObject* meta = object.metaObject();
    const int index = meta->indexOfSignal(signature);
    return index >= 0 && Probe::connected(object, meta->method(index));
}

QObject* accessible_attached(const QObject& item) {
    for (QObject* child : item.children()) {
        if (child->inherits("QQuickAccessibleAttached")) {
            return child;
        }
    }
    return nullptr;
}

namespace {

// Seen by assistive technologies: declared with Accessible and not ignored.
bool exposed(const QQuickItem& item) {
    const QObject* attached = accessible_attached(item);
    return attached != nullptr && !attached_flag(attached, "ignored");
}

bool is_text_input(const QQuickItem& item) {
    return item.inherits("QQuickTextInput") || item.inherits("QQuickTextEdit");
}

// The actions an attached object offers through its handlers, with the
// signal that runs each.
struct AttachedAction {
    QString name;
    const char* signal;
};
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
    QSizeF size(item.width(), item.height());
    if (size.isEmpty()) {
        size = QSizeF(item.implicitWidth(), item.implicitHeight());
    }
    const QPointF origin = window->mapToGlobal(item.mapToScene(QPointF(0, 0)));
    return QRectF(origin, size).toRect();
}

// The nearest items below `item` that assistive technologies see.
void collect_children(QQuickItem& item, QList<QQuickItem*>& out) {
    follow_tree(item);
    for (QQuickItem* child : item.childItems()) {
        follow_tree(*child);
        if (exposed(*child)) {
            out.append(child);
        } else {
            collect_children(*child, out);
        }
    }
}

// An item as assistive technologies see it, read anew on every question
// but for its children, kept while the tree they come from is unchanged:
// the factory makes it when the Accessible attached object is made, before
// QML has set its role.
class ItemAccessible : public QAccessibleObject,
                       public QAccessibleActionInterface,
                       public QAccessibleTextInterface {
public:
    explicit ItemAccessible(QQuickItem* item) : QAccessibleObject(item) {
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
        // QML sets the role after the interface is made.
        QMetaObject::invokeMethod(
            item, [item] { watch_dialog(*item); }, Qt::QueuedConnection);
        if (is_text_input(*item)) {
            watch_text_edits(*item);
        }
    }

    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
    QObject* attached() const { return accessible_attached(*item()); }
    bool text_input() const { return is_text_input(*item()); }
    // A password mode: the text is never read out.
    bool secret() const {
        return item()->inherits("QQuickTextInput") && item()->property("echoMode").toInt() != 0;
    }
    // As the edit events count it, renewed before the caret moves.
    QString input_text() const { return current_text(*item()); }

    QWindow* window() const override { return item()->window(); }

    QAccessibleInterface* parent() const override {
        QQuickWindow* window = item()->window();
        const QQuickItem* content = window != nullptr ? window->contentItem() : nullptr;
        for (QQuickItem* up = item()->parentItem(); up != nullptr && up != content;
             up = up->parentItem()) {
            if (exposed(*up)) {
                return QAccessible::queryAccessibleInterface(up);
            }
        }
        return window != nullptr ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }

    const QList<QQuickItem*>& children() const {
        if (children_read_ != tree_generation()) {
            children_.clear();
            collect_children(*item(), children_);
            children_read_ = tree_generation();
        }
        return children_;
    }
    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QQuickItem*>& items = children();
        return index >= 0 && index < items.size()
                   ? QAccessible::queryAccessibleInterface(items[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* face) const override {
        return face != nullptr
                   ? static_cast<int>(children().indexOf(qobject_cast<QQuickItem*>(face->object())))
                   : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QList<QQuickItem*> items = children();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(*it);
            if (face == nullptr || face->state().invisible) {
                continue;
            }
            if (QAccessibleInterface* inner = face->childAt(x, y)) {
                return inner;
            }
            if (face->rect().contains(x, y)) {
                return face;
            }
        }
        return nullptr;
    }

    QAccessible::Role role() const override {
        bool ok = false;
        const QObject* a = attached();
        const int declared = a != nullptr ? a->property("role").toInt(&ok) : 0;
        if (ok && declared != QAccessible::NoRole) {
            return static_cast<QAccessible::Role>(declared);
        }
        // The roles Qt gives the items QML declares without one.
        if (item()->inherits("QQuickText")) {
            return QAccessible::StaticText;
        }
        if (item()->inherits("QQuickMenuItem")) {
            return QAccessible::MenuItem;
        }
        if (item()->inherits("QQuickAbstractButton")) {
            return QAccessible::Button;
        }
        return text_input() ? QAccessible::EditableText : QAccessible::Client;
    }

    QString text(QAccessible::Text kind) const override {
        const QObject* a = attached();
        switch (kind) {
            case QAccessible::Name:
                return a != nullptr ? a->property("name").toString() : QString();
            case QAccessible::Description:
                return a != nullptr ? a->property("description").toString() : QString();
            case QAccessible::Value:
                return text_input() && !secret() ? input_text() : QString();
            default:
                return {};
        }
    }

    QRect rect() const override { return screen_rect(*item()); }

    QAccessible::State state() const override {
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
        const QAccessible::Role r = role();
        if ((r == QAccessible::CheckBox || r == QAccessible::RadioButton) &&
            item()->property("checked").toBool()) {
            state.checked = true;
        }
        const QRect shown = rect();
        QQuickWindow* window = item()->window();
        if (shown.isNull() || window == nullptr || !window->isVisible() || covered(*item())) {
            state.invisible = true;
        } else if (!QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).intersects(shown)) {
            state.offscreen = true;
        }
        // Only what the keyboard reaches is focusable; a text input takes
        // the keyboard when clicked.
        state.focusable = item()->activeFocusOnTab() || text_input();
        state.focused = item()->hasActiveFocus();
        state.disabled = !item()->isEnabled();
        if (text_input()) {
            const bool read_only = item()->property("readOnly").toBool();
            state.readOnly = read_only;
            state.editable = !read_only;
            state.passwordEdit = secret();
            state.selectableText = !secret();
        } else {
            state.readOnly = attached_flag(a, "readOnly");
            state.editable = attached_flag(a, "editable");
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        if (type == QAccessible::TextInterface) {
            return text_input() && !secret() ? static_cast<QAccessibleTextInterface*>(this)
                                             : nullptr;
        }
        return QAccessibleObject::interface_cast(type);
    }

    // ---- QAccessibleActionInterface ----

    QStringList actionNames() const override {
        QStringList names;
        if (covered(*item())) {
            return names;
        }
        const QAccessible::Role r = role();
        const QObject* a = attached();
        if (r == QAccessible::CheckBox || r == QAccessible::RadioButton) {
            names << toggleAction();
        }
        for (const AttachedAction& action : attached_actions()) {
            if (!names.contains(action.name) && a != nullptr &&
                signal_connected(*a, action.signal)) {
                names << action.name;
            }
        }
        if (state().focusable) {
            names << setFocusAction();
        }
        return names;
    }

    void doAction(const QString& name) override {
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
                meta->method(meta->indexOfSignal(action.signal)).invoke(a);
                return;
            }
        }
        const QAccessible::Role r = role();
        if ((r == QAccessible::CheckBox || r == QAccessible::RadioButton) &&
            (name == toggleAction() || name == pressAction())) {
            item()->setProperty("checked", !item()->property("checked").toBool());
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // ---- QAccessibleTextInterface, for a text input that is not secret ----
    // Offsets and counts are in characters (code points), as AT-SPI counts
    // them; the input counts UTF-16 units.

    void selection(int index, int* start, int* end) const override {
        const int from = item()->property("selectionStart").toInt();
        const int to = item()->property("selectionEnd").toInt();
        const bool any = index == 0 && from != to;
        const QString value = input_text();
        *start = any ? units_to_chars(value, from) : 0;
        *end = any ? units_to_chars(value, to) : 0;
    }
    int selectionCount() const override {
        return item()->property("selectionStart") != item()->property("selectionEnd") ? 1 : 0;
    }
    // A field under a dialog reads, but its caret and selection stay.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        if (!covered(*item())) {
            QMetaObject::invokeMethod(item(), "deselect");
        }
    }
    void setSelection(int, int start, int end) override {
        if (!covered(*item())) {
            const QString value = input_text();
            QMetaObject::invokeMethod(item(), "select", Q_ARG(int, units_at(value, start)),
                                      Q_ARG(int, units_at(value, end)));
        }
    }
    int cursorPosition() const override {
        return units_to_chars(input_text(), item()->property("cursorPosition").toInt());
    }
    void setCursorPosition(int position) override {
        if (!covered(*item())) {
            item()->setProperty("cursorPosition", units_at(input_text(), position));
        }
    }
    QString text(int start, int end) const override {
        const QString value = input_text();
        const int from = units_at(value, start);
        return value.mid(from, std::max(units_at(value, end) - from, 0));
    }
    int characterCount() const override { return char_count(input_text()); }
    // The box the character is drawn in; at the end of the text the caret's.
    QRect characterRect(int offset) const override {
        const QString value = input_text();
        QQuickWindow* window = item()->window();
        if (window == nullptr || offset < 0 || offset > char_count(value)) {
            return {};
        }
        const auto [from, to] = character_at(value, chars_to_units(value, offset));
        const QRectF scene = item()->mapRectToScene(drawn_box(*item(), from, to));
        return QRectF(window->mapToGlobal(scene.topLeft()), scene.size()).toRect();
    }
    // The character drawn at the point: the one before or after the caret
    // position nearest to it.
    int offsetAtPoint(const QPoint& point) const override {
        if (item()->window() == nullptr) {
            return -1;
        }
        const QString value = input_text();
        const QPointF at = item()->mapFromGlobal(QPointF(point));
        const int near = nearest_position(*item(), at);
        for (const int unit : {near, near - 1}) {
            if (unit < 0 || unit >= value.size()) {
                continue;
            }
            const auto [from, to] = character_at(value, unit);
            if (drawn_box(*item(), from, to).contains(at)) {
                return units_to_chars(value, from);
            }
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    // Qt 6.4's own three never return for a word at the end of the text.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        return text_piece_at(offset, boundary, PieceSide::At, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        return text_piece_at(offset, boundary, PieceSide::Before, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        return text_piece_at(offset, boundary, PieceSide::After, start, end);
    }
    // No attributes: one run over the whole text.
    QString attributes(int offset, int* start, int* end) const override {
        const TextPiece run = attribute_run(characterCount(), cursorPosition(), offset);
        *start = run.start;
        *end = run.end;
        return run.text;
    }

private:
    // The UTF-16 offset of character `chars`, kept within the text.
    static int units_at(const QString& value, int chars) {
        return chars_to_units(value, std::max(chars, 0));
    }
    // The UTF-16 offsets of the character (grapheme) that holds unit `at`;
    // at the length, the length twice.
    std::pair<int, int> character_at(const QString& value, int at) const {
        if (value != starts_of_) {
            starts_of_ = value;
            starts_ = character_starts(value);
        }
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), at);
        if (at >= value.size() || after == starts_.begin()) {
            return {at, at};
        }
        return {*(after - 1), after == starts_.end() ? static_cast<int>(value.size()) : *after};
    }
    // A piece in characters, asked in characters; -1 (the length) and -2
    // (the caret) as they are.
    QString text_piece_at(int offset, QAccessible::TextBoundaryType boundary, PieceSide side,
                          int* start, int* end) const {
        const QString value = input_text();
        const bool special = offset == -1 || offset == -2;
        if (!special && (offset < 0 || offset > char_count(value))) {
            *start = -1;
            *end = -1;
            return {};
        }
        const QList<int> lines =
            boundary == QAccessible::LineBoundary ? laid_out_line_starts(*item()) : QList<int>{};
        const TextPiece piece =
            text_piece(value, lines, item()->property("cursorPosition").toInt(),
                       special ? offset : chars_to_units(value, offset), boundary, side);
        *start = piece.start < 0 ? piece.start : units_to_chars(value, piece.start);
        *end = piece.end < 0 ? piece.end : units_to_chars(value, piece.end);
        return piece.text;
    }

    mutable QString starts_of_;  // the text `starts_` was found in
    mutable QList<int> starts_;  // where its characters begin
    mutable QList<QQuickItem*> children_;
    mutable quint64 children_read_ = 0;  // the generation they were read in
};

// Qt 6.4's text inputs report caret moves on taking the keyboard before the
// focus change, and a screen reader then takes the focus silently. The
// events go on to the bridge in an order it announces: the first text event
// (caret, selection, edit) of an input that has the keyboard but has not
// been told focused brings its focus event first, and Qt's own, coming
// after, is dropped; the caret and the selection of an input without the
// keyboard are not reported. A caret move goes on after the edit that moved
// it, in characters; an edit that text_events.h tells is not told twice. An
// event whose interface is gone goes on as it came.
struct FocusOrder {
    QAccessible::UpdateHandler next = nullptr;  // the handler below this one, if any
    QPointer<QQuickItem> told;                  // told focused, and still holding the keyboard
    QPointer<QQuickItem> early;                 // told before Qt's own focus event came
};
FocusOrder& focus_order() {
    static FocusOrder order;
    return order;
}

void order_focus_events(QAccessibleEvent* event);

bool text_event(QAccessible::Event type) {
    return type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged ||
           type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated;
}

void pass_on(QAccessibleEvent* event) {
    FocusOrder& order = focus_order();
    if (order.next != nullptr) {
        order.next(event);
        return;
    }
    // With no handler installed, Qt hands the event to the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&order_focus_events);
}

void tell_focused(QQuickItem* item, QAccessibleEvent* event) {
    FocusOrder& order = focus_order();
    order.told = item;
    // Once per item: what it was told is over when it loses the keyboard.
    if (!item->property("vozor_focus_watched").toBool()) {
        item->setProperty("vozor_focus_watched", true);
        QObject::connect(item, &QQuickItem::activeFocusChanged, item, [item](bool focused) {
            FocusOrder& order = focus_order();
            if (!focused && order.told == item) {
                order.told = nullptr;
            }
            if (!focused && order.early == item) {
                order.early = nullptr;
            }
        });
    }
    pass_on(event);
}

void order_focus_events(QAccessibleEvent* event) {
    FocusOrder& order = focus_order();
    QAccessibleInterface* face = event->accessibleInterface();
    auto* item = qobject_cast<QQuickItem*>(face != nullptr ? face->object() : event->object());
    if (event->type() == QAccessible::Focus) {
        const bool told_early = item != nullptr && order.early == item;
        order.early = nullptr;
        if (told_early) {
            return;
        }
        if (item != nullptr) {
            tell_focused(item, event);
        } else {
            order.told = nullptr;
            pass_on(event);
        }
        return;
    }
    if (face == nullptr || item == nullptr || !is_text_input(*item) || !text_event(event->type())) {
        pass_on(event);
        return;
    }
    const bool caret = event->type() == QAccessible::TextCaretMoved;
    const bool edit = !caret && event->type() != QAccessible::TextSelectionChanged;
    if (edit ? edit_told_twice(*item) : !item->hasActiveFocus()) {
        return;
    }
    if (item->hasActiveFocus() && order.told != item) {
        QAccessibleEvent focus(face, QAccessible::Focus);
        order.early = item;
        tell_focused(item, &focus);
    }
    if (caret) {
        report_text_edits(*item);
        count_caret_in_chars(*static_cast<QAccessibleTextCursorEvent*>(event), *item);
    }
    pass_on(event);
}

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr || accessible_attached(*item) == nullptr) {
        return nullptr;
    }
    accessible_made(*item);
    if (is_combo_box(*item)) {
        return combo_box_accessible(
            *item, OwnedInterface(new ItemAccessible(item), [](QAccessibleInterface* face) {
                delete static_cast<ItemAccessible*>(face);
            }));
    }
    // Of Qt Quick Controls only the buttons, menu entries and combo boxes:
    // the others keep Qt's interfaces (a scroll bar's).
    return qt_control(*item) ? nullptr : new ItemAccessible(item);
}

}  // namespace

void install_accessibility() {
    // Factories installed later are asked first: this one comes before Qt
    // Quick's, which its library installs when it loads.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        focus_order().next = QAccessible::installUpdateHandler(&order_focus_events);
        return true;
    }();
    (void)installed;
}

}  // namespace vozor
