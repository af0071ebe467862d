/*
 * Builds the shell's surroundings once per run, gives each QML engine its own signed-in window,
 * and carries out the driver calls of the tests. A user action goes from the window's handlers
 * through the client to the fake portal, and the workers' results return through the UI queue.
 * applicationAvailable() must come first, since the store, the answers and the driver that the
 * windows and tests rely on are set up there. cleanupTestCase() comes last and drains the work
 * before the queue closes.
 */
#include "portal_shell.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQmlEngine>
#include <QQuickStyle>

#include <sys/stat.h>

#include <cstdlib>

#include "app/wiring.h"
#include "flow_support.h"
#include "sample_answers.h"
#include "shell/fonts.h"
#include "support/run_posted.h"
#include "support/settle.h"
#include "widgets/access/accessibility.h"
#include "workflows/register.h"

namespace vozor::test {

using fakeportal::Reply;

int ShellDriver::count(const QString& method, const QString& path) const {
    return static_cast<int>(portal_.requests_to(method.toStdString(), path.toStdString()).size());
}

QString ShellDriver::last_body(const QString& method, const QString& path) const {
    const auto found = portal_.requests_to(method.toStdString(), path.toStdString());
    return found.empty() ? QString() : QString::fromStdString(found.back().body);
}

void ShellDriver::commit(const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    // Sent, not posted: the input has handled the event when this returns, so a test can check the
    // text at once. An item must have the focus.
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
}

void ShellDriver::compose(const QString& preedit) {
    // The cursor goes behind the last character, and length 1 keeps it visible: a preedit of 3
    // characters puts it at 3.
    QInputMethodEvent event(preedit,
                            {{QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1, {}}});
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
}

void ShellDriver::set_clipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

void ShellDriver::hold(const QString& method, const QString& path, int status,
                       const QString& body) {
    // A second hold() replaces the gate, and release() then opens only the new one, so release the
    // first before holding again.
    gate_ = std::make_shared<Gate>();
    portal_.set_handler(method.toStdString(), path.toStdString(),
                        gate_->hold(Reply::json(status, body.toStdString())));
}

void ShellDriver::release() {
    // There is no gate before the first hold(); cleanupTestCase() calls this whether or not a test
    // held anything.
    if (gate_) {
        gate_->open();
    }
}

bool ShellDriver::settle() const {
    return store != nullptr && test::settle(*store->writer, run_posted);
}

void PortalShellSetup::applicationAvailable() {
    install_ui_fonts();
    install_accessibility();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Workers post their results through the UI thread's queue.
    open_ui_queue(QCoreApplication::instance());
    store_ = portal_store(portal, 0x31);
    driver_.store = &store_;
    runtime_ = portal.scratch_folder() + "/run";
    ::mkdir(runtime_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    portal.set_reply("POST", "/api/auth/login",
                     Reply::json(200, auth_json("access-2", "refresh-2")));
    portal.set_reply("GET", "/api/meta/categories",
                     Reply::json(200, R"([{"id":11,"name":"Сеть"},{"id":12,"name":"Почта"}])"));
    portal.set_reply("GET", "/api/tickets/watchers",
                     Reply::json(200, std::string("[") + kUserJson + "]"));
    portal.set_reply("GET", "/api/tickets", Reply::json(200, "[]"));
    portal.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, R"({"count":0})"));
    qmlRegisterSingletonInstance("PortalShell", 1, 0, "Driver", &driver_);
    // Runs after the default answers, so a run builds on them, and before any window exists.
    portal_ready(portal);
}

void PortalShellSetup::qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    // Windows stay until the set-up itself goes, and a growing vector moves only the pointers, so
    // references to earlier windows remain valid.
    windows_.push_back(std::make_unique<MainWindow>());
    MainWindow& window = *windows_.back();
    client_ = signed_in_client(portal, store_);
    ctx_ = workflow_context(window, client_);
    // The hook sees the window before its handlers are installed, while it is still signed out and
    // unpublished.
    window_ready(window, ctx_);
    install_default_handlers(ctx_);
    register_workflow_handlers(ctx_);
    window.set_signed_in(true);
    publish_main_window(&window);
}

void PortalShellSetup::cleanupTestCase() {
    // A request still held lets its worker go before the work is waited for.
    driver_.release();
    // Ending the process here keeps the store and portal from being destroyed under a running
    // worker.
    if (!settle(*store_.writer, run_posted)) {
        qFatal("work of the tests still runs");
    }
    // Only now, because workers post their results to this queue until they end.
    close_ui_queue();
}

}  // namespace vozor::test
