// Builds the shell in an offscreen window and measures, median of 15 runs:
// the new-ticket page from the switch to its first frame, and with 2,000
// watcher candidates the live row delegates and the UI-thread time of one
// toggle while scrolled (the new list until the next frame).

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
#include <memory>
#include <vector>

#include "shell/fonts.h"
#include "shell/mainwindow.h"

// main publishes a MainWindow before it creates the QML view, and from then on drives the page
// only by setting properties on that object. Every timed step is a property change followed by
// next_frame, so the figure covers the bindings, the layout and the wait for the frame. The page
// is timed first; then the watcher picker is opened and scrolled, and its rows are replaced. The
// import macro links in the statically built QML module that the view's import names.
Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

using vozor::MainWindow;

// The list must not be empty. With 15 runs the result is index 7, the eighth smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until the window has drawn a frame.
void next_frame(QQuickWindow& window) {
    bool drawn = false;
    auto connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
    // Asks for a frame even when nothing has changed; without it the loop below could wait for one
    // that never comes. The window has to be visible for the same reason.
    window.update();
    while (!drawn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The handler writes to a local variable, so it must be gone before this function returns.
    QObject::disconnect(connection);
}

// Ids run from 1000 to 2999. `chosen` is an index and not an id; -1 matches no row and leaves all
// unchosen.
std::vector<vozor::WatcherPickerRowData> candidates(int chosen) {
    std::vector<vozor::WatcherPickerRowData> rows;
    for (int i = 0; i < 2000; ++i) {
        rows.push_back({QStringLiteral("Пользователь %1").arg(i), 1000 + i, i == chosen});
    }
    return rows;
}

int live_rows(QQuickItem* list) {
    auto* content = list->property("contentItem").value<QQuickItem*>();
    int n = 0;
    for (QQuickItem* child : content->childItems()) {
        // The engine adds a suffix to the class name of a type defined in QML, so only the
        // beginning is compared. Other children of the content item are not counted.
        n += QByteArray(child->metaObject()->className()).startsWith("WatcherPickerRow") ? 1 : 0;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::install_ui_fonts();
    MainWindow window_state;
    vozor::publish_main_window(&window_state);
    window_state.set_signed_in(true);
    window_state.set_current_page(1);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Vozor.Shell\nWindow { width: 900; height: 620; "
        "visible: true; ShellView {} }",
        QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (window == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    next_frame(*window);

    std::vector<double> build_ms;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        window_state.set_current_page(2);
        next_frame(*window);
        build_ms.push_back(timer.nsecsElapsed() / 1e6);
        // Going back to the first page is outside the timed part; it makes the next run a real
        // switch again.
        window_state.set_current_page(1);
        next_frame(*window);
    }
    std::printf("new-ticket page, switch to first frame: %.2f ms\n", median(build_ms));

    window_state.set_current_page(2);
    window_state.set_watcher_candidate_rows(candidates(-1));
    window_state.set_watcher_picker_open(true);
    next_frame(*window);
    auto* list = root->findChild<QQuickItem*>(QStringLiteral("candidateList"));
    if (list == nullptr) {
        std::fprintf(stderr, "no candidate list\n");
        return 1;
    }
    // The same sum, 30610, is compared with the position after all toggles to tell whether the
    // list kept its place.
    list->setProperty("contentY", 34 * 900 + 10);
    next_frame(*window);
    std::vector<double> toggle_ms;
    int most_rows = 0;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The choice alternates between rows 905 and 906, so every run hands over a list that
        // differs from the one before.
        window_state.set_watcher_candidate_rows(candidates(905 + run % 2));
        next_frame(*window);
        toggle_ms.push_back(timer.nsecsElapsed() / 1e6);
        // Delegates waiting for deleteLater are still children of the list and would be counted as
        // live. They are deleted after the timer is read, so this cost stays out of the figure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        most_rows = std::max(most_rows, live_rows(list));
    }
    std::printf(
        "2,000 candidates: toggle while scrolled, to next frame: %.2f ms; place %s; "
        "at most %d row delegates\n",
        median(toggle_ms), list->property("contentY").toInt() == 34 * 900 + 10 ? "kept" : "moved",
        most_rows);
    return 0;
}
