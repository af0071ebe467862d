#include "accessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <utility>

#include "combo_accessible.h"
#include "event_order.h"
#include "item_accessible.h"
#include "item_facts.h"
#include "text_accessible.h"
#include "tree_changes.h"

namespace vozor {

void after_built(QQuickItem& item, QObject& context, std::function<void()> settle) {
    QMetaObject::invokeMethod(
        &context,
        [&item, &context, settle = std::move(settle)]() mutable {
            if (item.window() != nullptr && item_complete(item)) {
                settle();
            } else if (item.window() != nullptr) {
                // Still being made, a piece at a time.
                after_built(item, context, std::move(settle));
            } else {
                auto placed = std::make_shared<QMetaObject::Connection>();
                *placed = QObject::connect(
                    &item, &QQuickItem::windowChanged, &context,
                    [&item, &context, placed, settle = std::move(settle)]() mutable {
                        QObject::disconnect(*placed);
                        after_built(item, context, std::move(settle));
                    });
            }
        },
        Qt::QueuedConnection);
}

namespace {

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
    if (is_text_input(*item)) {
        return new TextInputAccessible(item);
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
        install_event_order();
        return true;
    }();
    (void)installed;
}

}  // namespace vozor
