// The program's entry: switches, renderer, single instance, then the window,
// the shared objects, the wiring, icon, tray and the event loop.

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/handlers.h"
#include "app/init.h"
#include "app/program_end.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "platform/heap.h"
#include "shell/app_context.h"
#include "shell/clipboard_image.h"
#include "shell/file_chooser.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "shell/single_instance.h"
#include "shell/translations.h"
#include "shell/tray.h"
#include "shell/user_session.h"
#include "shell/window_ops.h"
#include "widgets/access/accessibility.h"
#include "workflows/settings_page.h"

Q_IMPORT_QML_PLUGIN(Vozor_AppPlugin)
Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Vozor_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Vozor_TicketsPlugin)
Q_IMPORT_QML_PLUGIN(Vozor_PickersPlugin)
Q_IMPORT_QML_PLUGIN(Vozor_PagesPlugin)

namespace {

using namespace vozor;

constexpr std::chrono::seconds kStartupSettled{10};

// Single shots that repeat a window operation shortly after start; each
// holds only a weak handle of the window.
void repeat_later(MainWindow& window, std::initializer_list<int> delays_ms,
                  void (*operation)(MainWindow&)) {
    for (const int delay : delays_ms) {
        QTimer::singleShot(delay, &window, [handle = QPointer<MainWindow>(&window), operation] {
            if (MainWindow* target = window_on_ui_thread(handle)) {
                operation(*target);
            }
        });
    }
}

void reapply_window_icon(MainWindow& window) {
    apply_window_icon(window);
}

void keep_window_on_screen(MainWindow& window) {
    place_main_window(window, false);
}

// Lets the paused worker pool run once the window has drawn its first frame,
// or after a short while when no frame comes (an unmapped window).
void resume_workers_after_first_frame(QQuickWindow& native) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto resume = [connection] {
        QObject::disconnect(*connection);
        worker_pool().resume();
    };
    *connection = QObject::connect(&native, &QQuickWindow::frameSwapped, &native, resume,
                                   Qt::QueuedConnection);
    QTimer::singleShot(1000, &native, resume);
}

// Closes the UI queue before the application object goes, so that a worker
// that finishes late drops its result instead of posting into nothing.
struct UiQueueScope {
    explicit UiQueueScope(QObject* receiver) { open_ui_queue(receiver); }
    ~UiQueueScope() { close_ui_queue(); }
    UiQueueScope(const UiQueueScope&) = delete;
    UiQueueScope& operator=(const UiQueueScope&) = delete;
};

int run_program(int& argc, char** argv, const InstancePaths& paths,
                std::vector<EndedSession> ended_sessions) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    install_qt_translations(app);
    // The window's text never scales or turns: glyphs drawn once by the font engine cost
    // each frame less than distance fields, and look as the software scene graph draws them.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    install_ui_fonts();
    install_accessibility();
    UiQueueScope queue(&app);
    install_stop_handlers(app);
    // The start-up requests wait for the first frame.
    worker_pool().pause();

    auto window = std::make_unique<MainWindow>();
    publish_main_window(window.get());

    AppContext ctx;
    ctx.window = window.get();
    ctx.api = init_app_state();
    ctx.state = make_shared_locked(AppState{});
    ctx.confirm = make_shared_locked(ConfirmState{});
    ctx.hooks->file_chooser = make_qt_file_chooser();
    ctx.hooks->clipboard = make_qt_clipboard_image_source();
    WiringTimers timers = wire_ui(ctx, program_workflows());
    // Sessions that a new "-server" address ended are signed out at their portal.
    for (EndedSession& ended : ended_sessions) {
        revoke_at_portal_later(ctx.api, std::move(ended));
    }

    QQmlApplicationEngine engine;
    // The static QML modules keep their qmldir under qrc:/<URI as path>/.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Vozor/Shell/Main.qml")));
    auto* native = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (native == nullptr) {
        return 1;
    }
    window->attach_window(native);

    apply_window_icon(*window);
    repeat_later(*window, {200, 600, 1000}, reapply_window_icon);
    install_close_handler(*window);
    install_key_repeat_marks(*window);

    ctx.hooks->tray = Tray::create(
        ctx.window, [ctx] { check_updates_on_demand(ctx); }, &app);

    ActivationServer activation;
    QObject::connect(&activation, &ActivationServer::activation_requested, window.get(), [ctx] {
        if (MainWindow* target = window_on_ui_thread(ctx.window)) {
            workflows::adopt_stored_portal_address(ctx);
            show_main_window(*target);
        }
    });
    activation.listen(paths);

    if (!show_new_main_window(*window)) {
        return 1;
    }
    apply_window_icon(*window);
    repeat_later(*window, {200, 600, 1000}, reapply_window_icon);
    place_main_window(*window, true);
    repeat_later(*window, {120, 350, 800}, keep_window_on_screen);
    resume_workers_after_first_frame(*native);
    // By then start-up's passing allocations (QML compilation, the first frames' pipelines,
    // the first loads) are freed; their pages go back instead of staying resident. The walk
    // of the heap runs on a worker.
    QTimer::singleShot(kStartupSettled, &app,
                       [] { start_worker([] { platform::return_free_heap(); }); });

    const int result = QApplication::exec();
    timers = {};
    end_program(ctx);
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    platform::use_one_heap_arena();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<EndedSession> ended_sessions;
    if (const auto steps = parse_switches(args); !steps.empty()) {
        ended_sessions =
            apply_switches(steps, SettingsStore::for_current_user(), program_switch_hooks());
    }

    choose_renderer();

    const InstancePaths paths = InstancePaths::defaults();
    int result = 0;
    if (acquire_instance_lock(paths) == InstanceLock::held_by_other) {
        QCoreApplication app(argc, argv);
        request_activation(paths);
    } else {
        result = run_program(argc, argv, paths, std::move(ended_sessions));
    }
    // Worker threads may still be waiting on the network, and the switches' key fetch on a
    // late Secret Service; they are cut off here without running the static destructors
    // under them.
    std::fflush(nullptr);
    std::quick_exit(result);
}
