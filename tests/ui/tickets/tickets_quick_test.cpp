// Qt Quick Test runner for the ticket list page. Every test file gets a fresh
// MainWindow as the singleton App with every callback recorded (CallLog);
// the singleton Rows fills its ticket list model as the logic would. Every
// QML warning fails the run.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QVariantList>
#include <QVariantMap>

#include <cstdio>
#include <memory>
#include <vector>

#include "call_log.h"
#include "shell/mainwindow.h"

Q_IMPORT_QML_PLUGIN(Vozor_TicketsPlugin)

namespace {

int warning_count = 0;

class Rows : public QObject {
    Q_OBJECT

public:
    void attach(vozor::MainWindow* window) { window_ = window; }

    // One record per map; missing fields take the record's defaults.
    Q_INVOKABLE void set(const QVariantList& records) {
        std::vector<vozor::TicketRowData> rows;
        for (const QVariant& value : records) {
            const QVariantMap m = value.toMap();
            rows.push_back({.assignee = m.value("assignee").toString(),
                            .created_at = m.value("created_at").toString(),
                            .due_at = m.value("due_at").toString(),
                            .status = m.value("status").toString(),
                            .subject = m.value("subject").toString(),
                            .summary = m.value("summary").toString(),
                            .id = m.value("id").toLongLong(),
                            .status_kind = m.value("status_kind").toInt(),
                            .has_unread = m.value("has_unread").toBool()});
        }
        window_->set_ticket_rows(std::move(rows));
    }

    // Tickets 1..count, "Заявка <n>", status class 1.
    Q_INVOKABLE void numbered(int count) {
        QVariantList records;
        for (int id = 1; id <= count; ++id) {
            records.push_back(QVariantMap{{"id", id},
                                          {"subject", QStringLiteral("Заявка %1").arg(id)},
                                          {"status", QStringLiteral("Новая")},
                                          {"status_kind", 1}});
        }
        set(records);
    }

private:
    vozor::MainWindow* window_ = nullptr;
};

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        qmlRegisterSingletonInstance("TicketsTest", 1, 0, "Calls", &log);
        qmlRegisterSingletonInstance("TicketsTest", 1, 0, "Rows", &rows_);
    }
    void window_ready(vozor::MainWindow& window, QQmlEngine& engine) override {
        rows_.attach(&window);
        QObject::connect(
            &engine, &QQmlEngine::warnings, &engine,
            [](const QList<QQmlError>& warnings) { warning_count += warnings.size(); });
    }

    Rows rows_;
};

}  // namespace

int main(int argc, char** argv) {
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    const int result = quick_test_main_with_setup(argc, argv, "tickets_qml", nullptr, &setup);
    if (result == 0 && warning_count > 0) {
        std::fprintf(stderr, "FAIL: %d QML warning(s) during the run\n", warning_count);
        return 1;
    }
    return result;
}

#include "tickets_quick_test.moc"
