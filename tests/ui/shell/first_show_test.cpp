// The main window as start-up shows it, with the real MainWindow as App: the
// key handler has the keyboard before any click, so Enter on the fresh
// sign-in page signs in once. Run on X11 without a window manager too, where
// nothing but the program itself activates a new window.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

#include "call_log.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "shell/window_ops.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

TEST(FirstShow, TheKeyHandlerHasTheKeyboardAndEnterSignsInWithoutAClick) {
    vozor::MainWindow window;
    vozor::publish_main_window(&window);
    vozor::test::CallLog log;
    log.attach(window);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Vozor/Shell/Main.qml")));
        std::unique_ptr<QObject> root(component.create());
        auto* native = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(native, nullptr) << component.errorString().toStdString();
        window.attach_window(native);

        ASSERT_TRUE(vozor::show_new_main_window(window));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
        ASSERT_TRUE(QTest::qWaitFor([&] { return native->activeFocusItem() != nullptr; }))
            << "no item of the new window has the keyboard";
        EXPECT_EQ(native->activeFocusItem()->objectName(), QStringLiteral("keyHandler"));
        EXPECT_EQ(QGuiApplication::focusWindow(), native);

        QTest::keyClick(native, Qt::Key_Return);
        EXPECT_EQ(log.calls(), QStringList{QStringLiteral("sign_in")});
        window.attach_window(nullptr);
    }
    vozor::publish_main_window(nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir runtime_dir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
    }
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::install_ui_fonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
