#include "event_order.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>

#include "accessibility.h"
#include "item_facts.h"
#include "text_events.h"

namespace vozor {

namespace {

struct FocusOrder {
    QAccessible::UpdateHandler next = nullptr;  // the handler below this one, if any
    QPointer<QQuickItem> told;                  // told focused, and still holding the keyboard
    QPointer<QQuickItem> early;                 // told before Qt's own focus event came
};
FocusOrder& focus_order() {
    static FocusOrder order;
    return order;
}

void order_event(QAccessibleEvent* event);

bool text_event(QAccessible::Event type) {
    return type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged ||
           type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated;
}

// Hands the event to the handler below, or to the platform's bridge.
void pass_on(QAccessibleEvent* event) {
    FocusOrder& order = focus_order();
    if (order.next != nullptr) {
        order.next(event);
        return;
    }
    // With no handler installed, Qt hands the event to the platform's bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&order_event);
}

// Passes on a focus event of `item`, which counts as told focused until it
// loses the keyboard.
void tell_focused(QQuickItem* item, QAccessibleEvent* event) {
    FocusOrder& order = focus_order();
    order.told = item;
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

// Qt's focus event of `item` (null where it is no item) goes on, unless the
// item was told focused before it came.
void order_focus_event(QAccessibleEvent* event, QQuickItem* item) {
    FocusOrder& order = focus_order();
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
}

// Whether the event is Qt's news of a description that QML sets as it builds
// the item (accessibility.h, item_built), which no one changed.
bool description_set_in_building(const QAccessibleEvent& event, QQuickItem* item) {
    return event.type() == QAccessible::DescriptionChanged && item != nullptr && !item_built(*item);
}

// Whether a text event of `input` goes no further: an edit that its report
// tells, a caret move or a selection while it has not the keyboard.
bool drop_text_event(const QAccessibleEvent& event, const QQuickItem& input) {
    const QAccessible::Event type = event.type();
    const bool edit =
        type != QAccessible::TextCaretMoved && type != QAccessible::TextSelectionChanged;
    return edit ? should_drop_edit_event(input) : !input.hasActiveFocus();
}

// An input that has the keyboard and was not told focused is told so first.
void tell_focus_first(QQuickItem* input, QAccessibleInterface* face) {
    FocusOrder& order = focus_order();
    if (input->hasActiveFocus() && order.told != input) {
        QAccessibleEvent focus(face, QAccessible::Focus);
        order.early = input;
        tell_focused(input, &focus);
    }
}

void order_event(QAccessibleEvent* event) {
    QAccessibleInterface* face = event->accessibleInterface();
    auto* item = qobject_cast<QQuickItem*>(face != nullptr ? face->object() : event->object());
    if (event->type() == QAccessible::Focus) {
        order_focus_event(event, item);
        return;
    }
    if (description_set_in_building(*event, item)) {
        return;
    }
    if (face == nullptr || item == nullptr || !is_text_input(*item) || !text_event(event->type())) {
        pass_on(event);
        return;
    }
    if (drop_text_event(*event, *item)) {
        return;
    }
    tell_focus_first(item, face);
    if (event->type() == QAccessible::TextCaretMoved) {
        // The edit that moved the caret goes first.
        report_text_edits(*item);
    }
    pass_on(event);
}

}  // namespace

void install_event_order() {
    static const bool installed = [] {
        focus_order().next = QAccessible::installUpdateHandler(&order_event);
        return true;
    }();
    (void)installed;
}

}  // namespace vozor
