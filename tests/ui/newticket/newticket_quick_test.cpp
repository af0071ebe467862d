// Qt Quick Test runner for the new-ticket form and its two pickers. Every
// test file gets a fresh MainWindow as the singleton App with recording
// handlers in all of its callback slots (the singleton Calls), and the
// singleton Rows, which fills App's lists the way the handlers do.

#include <QQmlEngine>
#include <QQuickStyle>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>
#include <vector>

#include "call_log.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

class Rows : public QObject {
    Q_OBJECT
    // Where the tests save their screenshots (VOZOR_SHOTS); empty: not saved.
    Q_PROPERTY(QString shots_folder READ shots_folder CONSTANT)

public:
    vozor::MainWindow* window = nullptr;

    // [{name, id}]
    Q_INVOKABLE void set_chosen_watchers(const QVariantList& rows) {
        std::vector<vozor::WatcherRowData> out;
        for (const QVariant& row : rows) {
            const QVariantMap m = row.toMap();
            out.push_back({m.value("name").toString(), m.value("id").toLongLong()});
        }
        window->set_chosen_watcher_rows(std::move(out));
    }

    // [{name, size_text}]; ids are the places in the list.
    Q_INVOKABLE void set_files(const QVariantList& rows) {
        std::vector<vozor::AttachmentRowData> out;
        for (const QVariant& row : rows) {
            const QVariantMap m = row.toMap();
            out.push_back({m.value("name").toString(), m.value("size_text").toString(),
                           static_cast<qint64>(out.size())});
        }
        window->set_new_ticket_file_rows(std::move(out));
    }

    // [{name, id, selected}]
    Q_INVOKABLE void set_candidates(const QVariantList& rows) {
        std::vector<vozor::WatcherPickerRowData> out;
        for (const QVariant& row : rows) {
            const QVariantMap m = row.toMap();
            out.push_back({m.value("name").toString(), m.value("id").toLongLong(),
                           m.value("selected").toBool()});
        }
        window->set_watcher_candidate_rows(std::move(out));
    }

    // February 2026 as the calendar shows it: six days of January, the 28
    // days, eight of March; `today` and `picked` are days of February (0: none).
    Q_INVOKABLE void set_february(int today, int picked) {
        std::vector<vozor::CalendarDayData> cells;
        for (int d = 26; d <= 31; ++d) {
            cells.push_back({QString::number(d), 0, false, false, false, false});
        }
        for (int d = 1; d <= 28; ++d) {
            cells.push_back({QString::number(d), d, true, true, d == today, d == picked});
        }
        for (int d = 1; cells.size() < 42; ++d) {
            cells.push_back({QString::number(d), 0, false, false, false, false});
        }
        window->set_calendar_day_cells(std::move(cells));
    }

    Q_INVOKABLE void set_time_options() {
        QStringList hours, minutes;
        for (int h = 0; h < 24; ++h) {
            hours << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
        }
        for (int m = 0; m < 60; m += 5) {
            minutes << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
        }
        window->set_hour_options(hours);
        window->set_minute_options(minutes);
    }

    Q_INVOKABLE void set_categories(const QStringList& names) { window->set_category_names(names); }

    QString shots_folder() const { return qEnvironmentVariable("VOZOR_SHOTS"); }
};

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Calls", &log);
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Rows", &rows_);
    }
    void window_ready(vozor::MainWindow& window, QQmlEngine&) override { rows_.window = &window; }

    Rows rows_;
};

QUICK_TEST_MAIN_WITH_SETUP(newticket_qml, Setup)

#include "newticket_quick_test.moc"
