// Saves pictures of the profile and notifications pages in the whole window,
// filled with sample data, for looking at (scripts/screenshots.sh runs it
// under Xvfb): page-profile.png, page-notifications.png and
// page-notifications-scrolled.png (the list scrolled, the pointer on its
// bar) into the folder given as the first argument. With "--hold" instead it
// shows the profile page until it is stopped, for an accessibility client to
// read (scripts/atspi-profile.sh).

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <vector>

#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "widgets/access/accessibility.h"

// Fills one MainWindow through its setters, publishes it and loads the shell's QML over it in a
// QQuickView. The pictures then come from that same window and view, each step building on the one
// before: the profile page, the switch to the notifications page, the scrolled list. Each picture
// goes through save(), which first calls settle() so that the latest change has time to be drawn.
// The first picture that fails ends the run with 1 and leaves those already written.
Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

// Runs the event loop for at least 600 ms: 30 rounds, each handling events for up to 20 ms and
// then waiting 20 ms more, so that bindings, timers and animations can move on.
void settle() {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(20);
    }
}

// The folder must exist, as saving an image does not create it; the suffix of `name` picks the
// format. Only a written file has its path printed to stdout, errors go to stderr.
bool save(QQuickView& view, const QString& folder, const char* name) {
    settle();
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    if (!view.grabWindow().save(path)) {
        std::fprintf(stderr, "page_shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

std::vector<vozor::NotificationRowData> sample_notifications() {
    std::vector<vozor::NotificationRowData> rows = {
        {.created_at = QStringLiteral("16.12.2026 09:41"),
         .message = QStringLiteral("Петрова ответила в заявке"),
         .ticket_subject = QStringLiteral("Не печатает принтер на 3 этаже"),
         .title = QStringLiteral("Новый комментарий"),
         .id = 9,
         .ticket_id = 101,
         .unread = true},
        {.created_at = QStringLiteral("15.12.2026 17:05"),
         .message = QStringLiteral("Плановые работы в субботу с 10:00 до 12:00"),
         .title = QStringLiteral("Объявление"),
         .id = 8},
        {.created_at = QStringLiteral("15.12.2026 11:20"),
         .message = QStringLiteral("<b>разметка</b> показывается как есть"),
         .ticket_subject = QStringLiteral("Доступ к папке бухгалтерии"),
         .title = QStringLiteral("<img src=https://127.0.0.1:1/t>"),
         .id = 7,
         .ticket_id = 102},
    };
    // Ids go on down from the three rows above, so the list runs from 9 to 1. i = 6 gives ticket
    // 106, unread; i = 5 gives ticket 105, read.
    for (int i = 6; i >= 1; --i) {
        rows.push_back({.created_at = QStringLiteral("1%1.12.2026 10:00").arg(i),
                        .message = QStringLiteral("Заявка взята в работу"),
                        .ticket_subject = QStringLiteral("Заявка %1").arg(100 + i),
                        .title = QStringLiteral("Статус изменён"),
                        .id = i,
                        .ticket_id = 100 + i,
                        .unread = i % 2 == 0});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the argument check: QGuiApplication takes the options it knows, such as
    // -platform, out of argc and argv.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_shots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool hold = folder == QStringLiteral("--hold");
    vozor::install_ui_fonts();
    vozor::install_accessibility();
    // Qt Quick Controls takes the style only before the first QML that imports it is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // Declared before the view, so it is destroyed after it and outlives the QML that uses it.
    vozor::MainWindow window;
    window.set_signed_in(true);
    window.set_signed_in_user_label(QStringLiteral("Иван Иванов"));
    window.set_organization_name(QStringLiteral("ООО «Ромашка»"));
    window.set_unread_count_text(QStringLiteral("3"));
    window.set_profile_login(QStringLiteral("ivanov"));
    window.set_profile_email(QStringLiteral("ivanov@example.ru"));
    window.set_profile_organization(QStringLiteral("ООО «Ромашка»"));
    window.set_profile_display_name(QStringLiteral("Иван Иванов"));
    window.set_current_password(QStringLiteral("secret"));
    window.set_current_page(vozor::MainWindow::ProfilePage);
    window.set_notification_rows(sample_notifications());
    vozor::publish_main_window(&window);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 620);
    view.setSource(QUrl(QStringLiteral("qrc:/Vozor/Shell/ShellView.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "page_shots: the shell did not load\n");
        return 1;
    }
    view.show();
    // Leaves before any save(), so "--hold" is never used as a folder.
    if (hold) {
        return QGuiApplication::exec();
    }
    if (!save(view, folder, "page-profile.png")) {
        return 1;
    }
    window.set_current_page(vozor::MainWindow::NotificationsPage);
    if (!save(view, folder, "page-notifications.png")) {
        return 1;
    }
    // Looked up only now, after save() has let the notifications page settle.
    auto* list = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("notificationList"));
    auto* bar = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("verticalScrollBar"));
    if (list == nullptr || bar == nullptr) {
        std::fprintf(stderr, "page_shots: no list\n");
        return 1;
    }
    // Set by property name: on an item without contentY this would only add a dynamic property,
    // and the list would stay unscrolled.
    list->setProperty("contentY", 130);
    // mouseMove takes window coordinates, so the point inside the bar is mapped first: with the
    // bar's corner at (880, 100), (7, 200) becomes (887, 300).
    QTest::mouseMove(&view, bar->mapToScene(QPointF(7, 200)).toPoint());
    return save(view, folder, "page-notifications-scrolled.png") ? 0 : 1;
}
