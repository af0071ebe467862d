// Qt Quick Test runner for the files, settings and About pages. Every test
// file gets a fresh MainWindow as the singleton App with recording handlers
// in all of its callback slots (the singleton Calls); the singleton Rows
// fills its file list. With VOZOR_SCREENSHOTS set, tests save what they
// grab into that folder.

#include <QQmlEngine>
#include <QQuickStyle>
#include <QVariantMap>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>
#include <vector>

#include "call_log.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"

Q_IMPORT_QML_PLUGIN(Vozor_PagesPlugin)

class Rows : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString screenshots READ screenshots CONSTANT)

public:
    vozor::MainWindow* window = nullptr;

    // Each entry a map with id, title, description and file_name.
    Q_INVOKABLE void set_files(const QVariantList& files) {
        std::vector<vozor::FileRowData> rows;
        for (const QVariant& entry : files) {
            const QVariantMap map = entry.toMap();
            vozor::FileRowData row;
            row.id = map.value(QStringLiteral("id")).toLongLong();
            row.title = map.value(QStringLiteral("title")).toString();
            row.description = map.value(QStringLiteral("description")).toString();
            row.file_name = map.value(QStringLiteral("file_name")).toString();
            rows.push_back(std::move(row));
        }
        window->set_file_rows(std::move(rows));
    }

    // `count` files "Файл n" / "file-n.pdf" with ids 1 to count.
    Q_INVOKABLE void set_numbered_files(int count) {
        std::vector<vozor::FileRowData> rows(static_cast<std::size_t>(count));
        for (int n = 0; n < count; ++n) {
            rows[n].id = n + 1;
            rows[n].title = QStringLiteral("Файл %1").arg(n + 1);
            rows[n].description = QStringLiteral("Описание %1").arg(n + 1);
            rows[n].file_name = QStringLiteral("file-%1.pdf").arg(n + 1);
        }
        window->set_file_rows(std::move(rows));
    }

    QString screenshots() const { return qEnvironmentVariable("VOZOR_SCREENSHOTS"); }
};

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        qmlRegisterSingletonInstance("PagesTest", 1, 0, "Calls", &log);
        qmlRegisterSingletonInstance("PagesTest", 1, 0, "Rows", &rows_);
    }
    void window_ready(vozor::MainWindow& window, QQmlEngine&) override { rows_.window = &window; }

    Rows rows_;
};

QUICK_TEST_MAIN_WITH_SETUP(files_pages_qml, Setup)

#include "files_pages_quick_test.moc"
