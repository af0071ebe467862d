#pragma once

// The QML window and the main of a test of what reaches the accessibility
// bridge. Qt sends events only while the platform's bridge is on: on X11,
// once it has reached the accessibility bus (with_a11y_bus.sh).

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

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
