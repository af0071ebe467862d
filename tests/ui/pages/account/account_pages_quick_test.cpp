// Qt Quick Test runner for the profile and notifications pages. Every test
// file gets a fresh MainWindow as the singleton App with recording handlers
// in all of its callback slots (singleton Calls); the singleton Fixture fills
// the notification list and reads what assistive technology is told.

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>
#include <vector>

#include "call_log.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"

Q_IMPORT_QML_PLUGIN(Vozor_PagesPlugin)

class Fixture : public QObject {
    Q_OBJECT

public:
    vozor::MainWindow* window = nullptr;

    // Rows from maps with the record's field names; missing fields stay empty.
    Q_INVOKABLE void set_notifications(const QVariantList& rows) {
        std::vector<vozor::NotificationRowData> records;
        for (const QVariant& row : rows) {
            const QVariantMap map = row.toMap();
            records.push_back({.created_at = map.value("created_at").toString(),
                               .message = map.value("message").toString(),
                               .ticket_subject = map.value("ticket_subject").toString(),
                               .title = map.value("title").toString(),
                               .id = map.value("id").toLongLong(),
                               .ticket_id = map.value("ticket_id").toLongLong(),
                               .unread = map.value("unread").toBool()});
        }
        window->set_notification_rows(std::move(records));
    }

    // `count` rows with ids 1..count and titles "N1".., unread or not.
    Q_INVOKABLE void set_numbered_notifications(int count, bool unread) {
        std::vector<vozor::NotificationRowData> records;
        for (int i = 1; i <= count; ++i) {
            records.push_back({.message = QStringLiteral("m"),
                               .title = QStringLiteral("N%1").arg(i),
                               .id = i,
                               .ticket_id = i,
                               .unread = unread});
        }
        window->set_notification_rows(std::move(records));
    }

    // What the accessibility bridge reads of an item: "role|name|value",
    // "none" when the item is not exposed.
    Q_INVOKABLE QString accessible(QQuickItem* item) const {
        QAccessibleInterface* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        if (face == nullptr || !face->isValid()) {
            return QStringLiteral("none");
        }
        return QStringLiteral("%1|%2|%3")
            .arg(static_cast<int>(face->role()))
            .arg(face->text(QAccessible::Name), face->text(QAccessible::Value));
    }

    // Every exposed element of the window that shows `item`, depth first, as
    // accessible() gives it, with "|password" for a password input and its
    // text interface's text.
    Q_INVOKABLE QStringList accessible_tree(QQuickItem* item) const {
        QStringList seen;
        if (item && item->window()) {
            visit(QAccessible::queryAccessibleInterface(item->window()), seen);
        }
        return seen;
    }

    Q_INVOKABLE QString accessible_text(QQuickItem* item) const {
        QAccessibleInterface* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        QAccessibleTextInterface* text = face ? face->textInterface() : nullptr;
        return text ? text->text(0, text->characterCount()) : QString();
    }

private:
    void visit(QAccessibleInterface* face, QStringList& seen) const;
};

void Fixture::visit(QAccessibleInterface* face, QStringList& seen) const {
    if (face == nullptr || !face->isValid()) {
        return;
    }
    QAccessibleTextInterface* text = face->textInterface();
    seen << QStringLiteral("%1|%2|%3%4|%5")
                .arg(static_cast<int>(face->role()))
                .arg(face->text(QAccessible::Name), face->text(QAccessible::Value),
                     face->state().passwordEdit ? QStringLiteral("|password") : QString(),
                     text ? text->text(0, text->characterCount()) : QString());
    for (int i = 0; i < face->childCount(); ++i) {
        visit(face->child(i), seen);
    }
}

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        // As with a screen reader attached: the items build their accessible
        // interfaces.
        QAccessible::setActive(true);
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Calls", &log);
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Fixture", &fixture_);
    }
    void window_ready(vozor::MainWindow& window, QQmlEngine&) override {
        fixture_.window = &window;
    }

    Fixture fixture_;
};

QUICK_TEST_MAIN_WITH_SETUP(account_pages_qml, Setup)

#include "account_pages_quick_test.moc"
