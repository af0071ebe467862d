#include "accessibility.h"

#include <QAccessible>
#include <QPointer>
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

namespace {

// Runs `settle` once `item` stands in a window and QML is done making it:
// looked at again as it is placed in one, and while it is still being made,
// a piece at a time, as its window draws its next frame. Runs while
// `context` lives.
void settle_when_built(QPointer<QQuickItem> item, QObject& context, std::function<void()> settle) {
    if (item == nullptr) {
        return;
    }
    QQuickWindow* window = item->window();
    if (window == nullptr) {
        auto placed = std::make_shared<QMetaObject::Connection>();
        *placed = QObject::connect(item, &QQuickItem::windowChanged, &context,
                                   [item, &context, placed, settle = std::move(settle)]() mutable {
                                       QObject::disconnect(*placed);
                                       if (item != nullptr) {
                                           after_built(*item, context, std::move(settle));
                                       }
                                   });
    } else if (being_made(*item)) {
        auto drawn = std::make_shared<QMetaObject::Connection>();
        *drawn = QObject::connect(window, &QQuickWindow::afterAnimating, &context,
                                  [item, &context, drawn, settle = std::move(settle)]() mutable {
                                      QObject::disconnect(*drawn);
                                      settle_when_built(item, context, std::move(settle));
                                  });
        window->update();
    } else {
        settle();
    }
}

}  // namespace

void after_built(QQuickItem& item, QObject& context, std::function<void()> settle) {
    QMetaObject::invokeMethod(
        &context,
        [item = QPointer<QQuickItem>(&item), &context, settle = std::move(settle)]() mutable {
            settle_when_built(item, context, std::move(settle));
        },
        Qt::QueuedConnection);
}

bool item_built(QQuickItem& item) {
    if (item.property("vozor_built").toBool()) {
        return true;
    }
    if (!item.property("vozor_built_followed").toBool()) {
        item.setProperty("vozor_built_followed", true);
        after_built(item, item, [&item] { item.setProperty("vozor_built", true); });
    }
    return false;
}

namespace {

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr || accessible_attached(*item) == nullptr) {
        return nullptr;
    }
    accessible_made(*item);
    // Its building is followed from its first question, as QML makes it.
    (void)item_built(*item);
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
