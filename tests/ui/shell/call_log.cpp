/*
 * Turns callbacks raised on a MainWindow into lines of text and prepares the window for each QML
 * test file. Qt Quick Test calls applicationAvailable() once, then qmlEngineAvailable() for each
 * file's engine; there next() makes, attaches and publishes the window before window_ready() sees
 * it.
 */
#include "call_log.h"

#include <QQmlEngine>
#include <QQuickStyle>

#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "widgets/access/accessibility.h"

namespace vozor::test {

void CallLog::record(const MainWindow& window, QString call) {
    calls_.append(std::move(call));
    // Appended together with the call, so the same index in both lists means the same call.
    menu_open_.append(window.user_menu_open());
}

void CallLog::attach(MainWindow& window) {
    auto& h = window.handlers;
    // The handlers keep this raw pointer, so the window must stay at its address; WindowPerFile
    // holds each one by unique_ptr.
    MainWindow* w = &window;
#define VOZOR_RECORD(name) h.name.install([this, w] { record(*w, QStringLiteral(#name)); });
// The argument types are deduced by the lambda, not taken from the macro: 5 and true are recorded
// as "name(5, true)".
#define VOZOR_RECORD_ARGS(name, ...)                                                    \
    h.name.install([this, w](auto... args) {                                            \
        QStringList parts{QVariant::fromValue(args).toString()...};                     \
        record(*w, QStringLiteral(#name "(%1)").arg(parts.join(QStringLiteral(", ")))); \
    });
    VOZOR_CALLBACKS(VOZOR_RECORD, VOZOR_RECORD_ARGS, VOZOR_RECORD_ARGS, VOZOR_RECORD_ARGS)
#undef VOZOR_RECORD
#undef VOZOR_RECORD_ARGS
}

// Defined here, where MainWindow is a complete type, as unique_ptr needs to delete it.
WindowPerFile::WindowPerFile() = default;
WindowPerFile::~WindowPerFile() = default;

MainWindow& WindowPerFile::next(CallLog& log) {
    windows_.push_back(std::make_unique<MainWindow>());
    MainWindow& window = *windows_.back();
    log.clear();
    log.attach(window);
    publish_main_window(&window);
    return window;
}

void QuickTestSetup::applicationAvailable() {
    install_ui_fonts();
    install_accessibility();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    register_types();
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    window_ready(windows_.next(log), *engine);
}

}  // namespace vozor::test
