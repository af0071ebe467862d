// Loads the notifications page with 200 notifications, scrolls the list to
// its middle and hands the window a fresh list of 200 again and again, as the
// 30-second poll does. Prints the UI thread's time per replacement (the
// model update, the list's layout and one frame) and the resident memory
// before and after 100 replacements in a row, and whether the list kept its
// place.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "shell/fonts.h"
#include "shell/mainwindow.h"

Q_IMPORT_QML_PLUGIN(Vozor_PagesPlugin)

namespace {

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

// 200 notifications; `round` changes which are unread and every message, as
// a new poll would.
std::vector<vozor::NotificationRowData> notifications(int round) {
    std::vector<vozor::NotificationRowData> rows;
    for (int i = 1; i <= 200; ++i) {
        rows.push_back(
            {.created_at = QStringLiteral("16.12.2026 10:%1").arg(i % 60, 2, 10, QChar('0')),
             .message = QStringLiteral("Новый комментарий %1 к заявке, круг %2").arg(i).arg(round),
             .ticket_subject = QStringLiteral("Заявка %1").arg(i),
             .title = QStringLiteral("Комментарий"),
             .id = 1000 - i,
             .ticket_id = i,
             .unread = (i + round) % 3 == 0});
    }
    return rows;
}

// Runs events until the window has drawn a frame.
void draw(QQuickWindow& window) {
    bool swapped = false;
    auto connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window.update();
    while (!swapped) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QObject::disconnect(connection);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    vozor::install_ui_fonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::MainWindow main_window;
    main_window.set_current_page(5);
    vozor::publish_main_window(&main_window);
    main_window.set_notification_rows(notifications(0));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(900, 544);
    QQmlComponent component(&engine);
    component.setData("import Vozor.Pages\nNotificationsPage { width: 900; height: 544 }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* page = qobject_cast<QQuickItem*>(object.get());
    if (page == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    window.show();
    draw(window);

    auto* list = page->findChild<QQuickItem*>(QStringLiteral("notificationList"));
    list->setProperty("contentY", 84 * 97);
    draw(window);
    const double place = list->property("contentY").toDouble();

    // Warm-up: the first rounds build caches that stay.
    for (int round = 1; round <= 10; ++round) {
        main_window.set_notification_rows(notifications(round));
        draw(window);
    }

    const long before = resident_kib();
    std::vector<double> updates;
    std::vector<double> frames;
    int jumps = 0;
    for (int round = 11; round <= 110; ++round) {
        QElapsedTimer timer;
        timer.start();
        main_window.set_notification_rows(notifications(round));
        QMetaObject::invokeMethod(list, "forceLayout");
        updates.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        draw(window);
        frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (list->property("contentY").toDouble() != place) {
            ++jumps;
        }
    }
    const long after = resident_kib();

    const auto report = [](const char* what, std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        std::printf("  %s: median %.2f ms, p95 %.2f ms, max %.2f ms\n", what,
                    times[times.size() / 2], times[times.size() * 95 / 100], times.back());
    };
    std::printf("notifications: 200 rows replaced while scrolled, 100 times\n");
    report("model update and list layout", updates);
    report("the next frame (drawn on the UI thread here)", frames);
    std::printf("  list moved from its place: %d of 100\n", jumps);
    std::printf("  resident memory: %ld KiB before, %ld KiB after (%+ld KiB)\n", before, after,
                after - before);
    return 0;
}
