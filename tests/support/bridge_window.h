#pragma once

// The QML window and the main of a test of what reaches the accessibility
// bridge, of the widgets or of the shell. Qt sends events only while the
// platform's bridge is on: on X11, once it has reached the accessibility
// bus (tests/ui/widgets/with_a11y_bus.sh).

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/fonts.h"
#include "widgets/access/accessibility.h"

namespace vozor::test {

// Makes the window `qml` describes into `window`, once the bridge is on, and
// waits for it to be shown and active. Fails the test otherwise.
inline void open_bridge_window(QQmlEngine& engine, const char* qml,
                               std::unique_ptr<QQuickWindow>& window) {
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }))
        << "the accessibility bridge did not come on";
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

// What a change event tells, as "KIND of NAME": KIND one of insert, remove,
// update (of a text), select, caret, value and description, NAME the
// accessible name of what told it; "" for any other event.
inline std::string told_change(QAccessibleEvent& event) {
    static const std::map<QAccessible::Event, const char*> changes = {
        {QAccessible::TextInserted, "insert"},
        {QAccessible::TextRemoved, "remove"},
        {QAccessible::TextUpdated, "update"},
        {QAccessible::TextSelectionChanged, "select"},
        {QAccessible::TextCaretMoved, "caret"},
        {QAccessible::ValueChanged, "value"},
        {QAccessible::DescriptionChanged, "description"},
    };
    const auto change = changes.find(event.type());
    if (change == changes.end()) {
        return {};
    }
    QAccessibleInterface* face = event.accessibleInterface();
    return std::string(change->second) + " of " +
           (face != nullptr ? face->text(QAccessible::Name).toStdString() : "?");
}

// The changes told since the last clear, in order, when record_changes is
// the tests' recorder (run_bridge_tests).
inline std::vector<std::string>& changes_told() {
    static std::vector<std::string> told;
    return told;
}

inline void record_changes(QAccessibleEvent* event) {
    if (std::string change = told_change(*event); !change.empty()) {
        changes_told().push_back(std::move(change));
    }
}

// Waits until `window` draws a frame, then until the event loop is back once
// more for what goes out queued. Fails the test otherwise.
inline void wait_for_frame(QQuickWindow& window) {
    bool drawn = false;
    QObject frame;
    QObject::connect(&window, &QQuickWindow::afterAnimating, &frame, [&drawn] { drawn = true; });
    window.update();
    ASSERT_TRUE(QTest::qWaitFor([&drawn] { return drawn; })) << "the window drew no frame";
    QCoreApplication::processEvents();
}

// Draws a frame of `window` at once, as the window's next update would, without waiting for
// the time of that update; then lets the event loop turn once for what goes out queued.
// Fails the test otherwise.
inline void draw_frame(QQuickWindow& window) {
    bool drawn = false;
    QObject frame;
    QObject::connect(&window, &QQuickWindow::afterAnimating, &frame, [&drawn] { drawn = true; });
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &update);
    ASSERT_TRUE(drawn) << "the window drew no frame";
    QCoreApplication::processEvents();
}

// Waits past the moments in which what the items of `window` are built with
// would be told: until what `engine` makes asynchronously is made, then past
// a frame of `window` (wait_for_frame). Fails the test otherwise.
inline void wait_past_building(QQmlEngine& engine, QQuickWindow& window) {
    const QQmlIncubationController* incubation = engine.incubationController();
    ASSERT_TRUE(QTest::qWaitFor([incubation] {
        return incubation == nullptr || incubation->incubatingObjectCount() == 0;
    })) << "what is made asynchronously was not made";
    ASSERT_NO_FATAL_FAILURE(wait_for_frame(window));
}

// Runs the tests with `record` where the platform's bridge is, below the
// program's accessibility layer: it gets what the bridge would.
inline int run_bridge_tests(int argc, char* argv[], QAccessible::UpdateHandler record) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    install_ui_fonts();
    // Below the layer, so it goes in first.
    QAccessible::installUpdateHandler(record);
    install_accessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace vozor::test
