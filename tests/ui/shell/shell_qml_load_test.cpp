// Loads every QML component of the shell, and the main window through every
// state that selects a page, header control or overlay, with the real
// MainWindow as App. Any warning (QML binding errors, type errors,
// unresolved names, Qt messages) fails the test. The window as start-up
// shows it has the keyboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <memory>
#include <string>

#include "call_log.h"
#include "core/state.h"
#include "held_key.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "shell/show_message.h"
#include "shell/window_ops.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

QMutex warnings_mutex;
QStringList warnings;
QtMessageHandler previous_handler = nullptr;

void count_warnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&warnings_mutex);
        warnings.append(message);
    }
    previous_handler(type, context, message);
}

// The warnings since the last call, one a line.
std::string take_warnings() {
    QMutexLocker lock(&warnings_mutex);
    return std::exchange(warnings, {}).join(QLatin1Char('\n')).toStdString();
}

struct QmlFixture : ::testing::Test {
    void SetUp() override {
        take_warnings();
        vozor::publish_main_window(&window);
        log.attach(window);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override {
        engine.reset();
        vozor::publish_main_window(nullptr);
    }

    std::unique_ptr<QObject> create(const QString& url) {
        QQmlComponent component(engine.get(), QUrl(url));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << url.toStdString() << ": " << component.errorString().toStdString();
        QCoreApplication::processEvents();
        return object;
    }

    vozor::MainWindow window;
    vozor::test::CallLog log;
    std::unique_ptr<QQmlEngine> engine;
};

QStringList shell_components() {
    QStringList urls;
    QDirIterator it(QStringLiteral(":/Vozor/Shell"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        urls.append(QStringLiteral("qrc") + it.next());
    }
    urls.sort();
    return urls;
}

struct State {
    const char* name;
    std::function<void(vozor::MainWindow&)> apply;
};

// Signed out on the sign-in page (the start), then signed in with the
// header filled and the user menu open: every header control exists in one
// of the two.
const std::vector<State> kComponentStates = {
    {"signed out", [](vozor::MainWindow&) {}},
    {"signed in",
     [](vozor::MainWindow& w) {
         w.set_signed_in(true);
         w.set_current_page(vozor::MainWindow::TicketsPage);
         w.set_signed_in_user_label(QStringLiteral("Иван Петров"));
         w.set_unread_count_text(QStringLiteral("3"));
         w.set_user_menu_open(true);
     }},
};

TEST_F(QmlFixture, EveryComponentLoadsWithoutWarnings) {
    const QStringList urls = shell_components();
    ASSERT_TRUE(urls.contains(QStringLiteral("qrc:/Vozor/Shell/Main.qml")));
    for (const State& state : kComponentStates) {
        state.apply(window);
        for (const QString& url : urls) {
            auto object = create(url);
            object.reset();
            QCoreApplication::processEvents();
            EXPECT_EQ(take_warnings(), "") << url.toStdString() << " (" << state.name << ")";
        }
    }
}

TEST_F(QmlFixture, WindowGoesThroughEveryStateWithoutWarnings) {
    auto main = create(QStringLiteral("qrc:/Vozor/Shell/Main.qml"));
    ASSERT_TRUE(main);
    const std::vector<State> steps = {
        {"pages signed out",
         [](vozor::MainWindow& w) {
             for (int page : {1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 0}) {
                 w.set_current_page(page);
                 QCoreApplication::processEvents();
             }
         }},
        {"dialog on the sign-in page",
         [](vozor::MainWindow& w) {
             w.set_dialog_title(QStringLiteral("Сервер не назначен"));
             w.set_dialog_message(QStringLiteral("Укажите адрес сервера."));
             w.set_dialog_visible(true);
             w.restore_key_focus();
         }},
        {"dialog with progress",
         [](vozor::MainWindow& w) {
             w.set_dialog_cancel_text(QString());
             w.set_dialog_progress_visible(true);
             w.set_dialog_progress(0.5);
             w.set_dialog_progress_text(QStringLiteral("Загрузка: 50%"));
         }},
        {"dialog closed",
         [](vozor::MainWindow& w) {
             w.set_dialog_progress_visible(false);
             w.set_dialog_visible(false);
         }},
        {"signed in",
         [](vozor::MainWindow& w) {
             w.set_signed_in(true);
             w.set_signed_in_user_label(QStringLiteral("Иван Петров"));
             w.set_organization_name(QStringLiteral("ООО «Ромашка»"));
             w.set_current_page(vozor::MainWindow::TicketsPage);
         }},
        {"badge and menu",
         [](vozor::MainWindow& w) {
             w.set_unread_count_text(QStringLiteral("128"));
             w.set_unread_badge_alert(true);
             w.set_user_menu_open(true);
         }},
        {"pages signed in",
         [](vozor::MainWindow& w) {
             for (int page : {2, 3, 4, 5, 6, 7, 8, 0, 1}) {
                 w.set_current_page(page);
                 QCoreApplication::processEvents();
             }
         }},
        {"both pickers and the dialog",
         [](vozor::MainWindow& w) {
             w.set_due_date_picker_open(true);
             w.set_watcher_picker_open(true);
             w.set_dialog_visible(true);
         }},
        {"overlays closed",
         [](vozor::MainWindow& w) {
             w.set_dialog_visible(false);
             w.set_watcher_picker_open(false);
             w.set_due_date_picker_open(false);
             w.set_user_menu_open(false);
             w.set_unread_count_text(QString());
         }},
        {"signed out again",
         [](vozor::MainWindow& w) {
             w.set_signed_in(false);
             w.set_signed_in_user_label(QString());
             w.set_organization_name(QString());
             w.set_current_page(vozor::MainWindow::SignInPage);
         }},
    };
    for (const State& step : steps) {
        step.apply(window);
        QCoreApplication::processEvents();
        EXPECT_EQ(take_warnings(), "") << step.name;
    }
    main.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(take_warnings(), "") << "closing the window";
}

// As start-up shows it, the new window's key handler has the keyboard before any click, so
// Enter on the sign-in page signs in once; also on X11 without a window manager, where nothing
// but the program activates a new window (the test's run under xvfb-run).
TEST_F(QmlFixture, TheNewWindowsKeyHandlerHasTheKeyboardAndEnterSignsInWithoutAClick) {
    auto main = create(QStringLiteral("qrc:/Vozor/Shell/Main.qml"));
    auto* native = qobject_cast<QQuickWindow*>(main.get());
    ASSERT_NE(native, nullptr);
    ASSERT_NE(native->activeFocusItem(), nullptr) << "the key handler has no keyboard at creation";
    EXPECT_EQ(native->activeFocusItem()->objectName(), QStringLiteral("keyHandler"));
    window.attach_window(native);
    ASSERT_TRUE(vozor::show_new_main_window(window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
    // The X server's focus event comes when it comes; wait for it, not for a while.
    ASSERT_TRUE(QTest::qWaitForWindowActive(native)) << "the new window never became active";
    EXPECT_EQ(QGuiApplication::focusWindow(), native);
    ASSERT_NE(native->activeFocusItem(), nullptr) << "no item of the new window has the keyboard";
    EXPECT_EQ(native->activeFocusItem()->objectName(), QStringLiteral("keyHandler"));

    QTest::keyClick(native, Qt::Key_Return);
    EXPECT_EQ(log.calls(), QStringList{QStringLiteral("sign_in")});
    window.attach_window(nullptr);
}

// From the new window, without a click: Tab, the login, Tab, the password and Enter sign in
// once with what was typed (also under xvfb-run).
TEST_F(QmlFixture, TheNewWindowsKeyHandlerPassesTabToTheLoginFieldAndEnterSignsInAsTyped) {
    auto main = create(QStringLiteral("qrc:/Vozor/Shell/Main.qml"));
    auto* native = qobject_cast<QQuickWindow*>(main.get());
    ASSERT_NE(native, nullptr);
    QStringList sent;
    window.handlers.sign_in.install(
        [&] { sent << window.login_name() + QLatin1Char('/') + window.login_password(); });
    window.attach_window(native);
    ASSERT_TRUE(vozor::show_new_main_window(window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
    ASSERT_TRUE(QTest::qWaitForWindowActive(native));
    ASSERT_NE(native->activeFocusItem(), nullptr);

    QTest::keyClick(native, Qt::Key_Tab);
    for (const char key : std::string("ivanov")) {
        QTest::keyClick(native, key);
    }
    QTest::keyClick(native, Qt::Key_Tab);
    for (const char key : std::string("secret")) {
        QTest::keyClick(native, key);
    }
    QTest::keyClick(native, Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{QStringLiteral("ivanov/secret")});
    window.attach_window(nullptr);
}

// The item named `name` among the visual descendants of `item` (a loaded page is a child item
// of its slot, not a child object).
QQuickItem* find_item(QQuickItem* item, const QString& name) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = find_item(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// While the user menu is open, the page beneath shows no cursor of its own: over the files
// page's refresh button the pointer is a hand, an arrow while the menu is open, then a hand
// again.
TEST_F(QmlFixture, ThePageBeneathTheOpenUserMenuShowsTheArrow) {
    window.set_signed_in(true);
    window.set_signed_in_user_label(QStringLiteral("Иван Петров"));
    window.set_current_page(vozor::MainWindow::FilesPage);
    auto main = create(QStringLiteral("qrc:/Vozor/Shell/Main.qml"));
    auto* native = qobject_cast<QQuickWindow*>(main.get());
    ASSERT_NE(native, nullptr);
    native->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
    QQuickItem* button = find_item(native->contentItem(), QStringLiteral("refreshButton"));
    ASSERT_NE(button, nullptr);
    const QPoint over = button->mapToScene(QPointF(20, 10)).toPoint();
    for (const bool open : {false, true, false}) {
        window.set_user_menu_open(open);
        QCoreApplication::processEvents();
        QTest::mouseMove(native, QPoint(450, 300));
        QTest::mouseMove(native, over);
        EXPECT_EQ(native->cursor().shape(), open ? Qt::ArrowCursor : Qt::PointingHandCursor)
            << (open ? "menu open" : "menu closed");
    }
    EXPECT_EQ(log.calls(), QStringList{});
    EXPECT_EQ(take_warnings(), "");
}

// Enter held down on the recovery form with its field empty, as an X server sends it: one
// press, auto-repeats (each a release and a press marked as repeats), one release. The
// message opens once and is still there after the key is let go; a fresh press closes it and
// the next one asks again from the field.
TEST_F(QmlFixture, AHeldEnterOnTheRecoveryFormShowsItsMessageOnce) {
    auto main = create(QStringLiteral("qrc:/Vozor/Shell/Main.qml"));
    auto* native = qobject_cast<QQuickWindow*>(main.get());
    ASSERT_NE(native, nullptr);
    vozor::Locked<vozor::ConfirmState> confirm;
    int asked = 0;
    window.handlers.send_password_recovery.install([&] {
        ++asked;
        vozor::show_message(window, confirm, QStringLiteral("Ошибка"),
                            QStringLiteral("Введите email или логин."));
    });
    window.handlers.dialog_confirmed.install([&] { window.set_dialog_visible(false); });
    window.set_auth_mode(2);
    QCoreApplication::processEvents();
    native->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
    native->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(native));
    auto* field = find_item(native->contentItem(), QStringLiteral("recoveryField"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ASSERT_TRUE(field->hasActiveFocus());

    const QString enter(QLatin1Char('\r'));
    const auto hold = [&](int repeats) {
        vozor::test::hold_key(native, Qt::Key_Return, enter, repeats);
    };
    hold(12);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.dialog_visible());
    EXPECT_EQ(window.dialog_message(), QStringLiteral("Введите email или логин."));

    hold(0);
    EXPECT_FALSE(window.dialog_visible());
    EXPECT_TRUE(field->hasActiveFocus());
    hold(0);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(window.dialog_visible());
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
    previous_handler = qInstallMessageHandler(count_warnings);
    // A QApplication, as the client runs: QtTest takes qApp for one where widgets are linked.
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::install_ui_fonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
