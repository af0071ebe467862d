// The ticket page with QML loaded, offscreen:
// - fill: a ticket of 300 comments of 2 KB and 50 files reaches the window
//   while the page shows another such ticket (apply_ticket_detail, as the
//   completion calls it) until the page has drawn its next frame; UI-thread
//   time, median of 15 runs;
// - reload: the shown ticket comes back with one comment more, as after a
//   sent comment; the same time, median of 15 runs;
// - visits: the page is opened and left 20 times with that ticket shown;
//   growth of the resident set after a first visit.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "process_memory.h"
#include "records/ticket.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "workflows/ticket_detail.h"

Q_IMPORT_QML_PLUGIN(Vozor_TicketsPlugin)

namespace {

vozor::TicketDetail big_ticket(std::int64_t id) {
    vozor::TicketDetail ticket;
    ticket.id = id;
    ticket.subject = "Принтер в бухгалтерии не печатает";
    ticket.status = "В работе";
    ticket.priority = "Высокий";
    ticket.description = "Описание заявки. ";
    std::string body;
    while (body.size() < 2048) {
        body += "Текст комментария со словами разной длины. ";
    }
    for (int i = 0; i < 300; ++i) {
        vozor::CommentDto comment;
        comment.id = id * 1000 + i;
        comment.body = std::to_string(i) + ' ' + body;
        comment.created_at = "2024-02-01T10:00:00";
        comment.author = vozor::UserDto{.id = 1, .username = "ivanov"};
        ticket.comments.push_back(comment);
    }
    for (int i = 0; i < 50; ++i) {
        ticket.attachments.push_back(vozor::AttachmentDto{
            .id = id * 1000 + i, .file_name = "файл-" + std::to_string(i) + ".pdf"});
    }
    return ticket;
}

// Processes events until the window has swapped a new frame.
void next_frame(QQuickWindow& window) {
    bool swapped = false;
    auto connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; });
    window.requestUpdate();
    while (!swapped) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    QObject::disconnect(connection);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::install_ui_fonts();
    vozor::MainWindow window;
    vozor::publish_main_window(&window);
    window.set_current_page(7);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Vozor.App\nimport Vozor.Tickets\n"
        "Window { width: 900; height: 544; visible: true\n"
        "  Loader { objectName: 'slot'; anchors.fill: parent; active: App.current_page === 7\n"
        "           sourceComponent: TicketDetailPage {} } }",
        QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto* quick = qobject_cast<QQuickWindow*>(root.get());
    if (!quick) {
        std::fprintf(stderr, "no window: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    next_frame(*quick);

    const vozor::TicketDetail first = big_ticket(42);
    const vozor::TicketDetail second = big_ticket(43);
    std::vector<double> times;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        vozor::workflows::apply_ticket_detail(window, run % 2 == 0 ? first : second);
        next_frame(*quick);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::ranges::sort(times);
    std::printf("fill 300 comments of 2 KB and 50 files: median %.1f ms, worst %.1f ms\n",
                times[times.size() / 2], times.back());

    vozor::TicketDetail reloaded = big_ticket(42);
    times.clear();
    for (int run = 0; run < 15; ++run) {
        vozor::workflows::apply_ticket_detail(window, first);
        next_frame(*quick);
        vozor::CommentDto comment = reloaded.comments.back();
        comment.id += 1;
        reloaded.comments.push_back(comment);
        QElapsedTimer timer;
        timer.start();
        vozor::workflows::apply_ticket_detail(window, reloaded);
        next_frame(*quick);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        reloaded.comments.pop_back();
    }
    std::ranges::sort(times);
    std::printf("reload with one comment more: median %.1f ms, worst %.1f ms\n",
                times[times.size() / 2], times.back());

    // One visit first, so that caches and the fonts are warm.
    window.set_current_page(1);
    next_frame(*quick);
    window.set_current_page(7);
    next_frame(*quick);
    const long before = vozor::bench::status_kib("VmRSS:");
    for (int visit = 0; visit < 20; ++visit) {
        window.set_current_page(1);
        next_frame(*quick);
        window.set_current_page(7);
        next_frame(*quick);
    }
    window.set_current_page(1);
    next_frame(*quick);
    engine.collectGarbage();
    QCoreApplication::processEvents();
    std::printf("open and leave 20 times: RSS %+ld KiB (%ld KiB before)\n",
                vozor::bench::status_kib("VmRSS:") - before, before);
    return 0;
}
