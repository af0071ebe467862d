#pragma once

// The set-up of a Quick Test run of the real shell end to end
// (QUICK_TEST_MAIN_WITH_SETUP): the real handlers of the wiring and the
// workflows and a signed-in portal client talking to the fake HTTPS portal,
// which answers the sign-in, the categories, the watchers, an empty ticket
// list and the unread count. A run sets its own answers and singletons in
// portal_ready() and reaches its window in window_ready(). Its QML reaches
// the singleton Driver of the module PortalShell. UI thread.

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/settings.h"
#include "fake_portal.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "support/gate.h"

class QQmlEngine;

namespace vozor::test {

// What a run's QML does beyond TestCase: input-method events as an input
// method sends them to the input that has the focus, the system clipboard,
// and portal answers held until released.
class ShellDriver : public QObject {
    Q_OBJECT

public:
    explicit ShellDriver(fakeportal::FakePortal& portal) : portal_(portal) {}

    // Requests that reached `path` with `method`.
    Q_INVOKABLE int count(const QString& method, const QString& path) const;
    // The body of the last such request, empty when none came.
    Q_INVOKABLE QString last_body(const QString& method, const QString& path) const;
    // Commits `text` in place of the composition, or of the caret or
    // selection with no composition.
    Q_INVOKABLE void commit(const QString& text);
    // Shows `preedit` as the composition in progress.
    Q_INVOKABLE void compose(const QString& preedit);
    Q_INVOKABLE void set_clipboard(const QString& text);
    // The next requests to `path` wait until release(), then get `status`
    // and `body`.
    Q_INVOKABLE void hold(const QString& method, const QString& path, int status,
                          const QString& body);
    Q_INVOKABLE void release();
    // Waits until every worker has ended and the work it posted has run; false when that
    // takes longer than the settle's bound.
    Q_INVOKABLE bool settle() const;

    // The store whose writer settle() waits for; set before the first test.
    const SettingsStore* store = nullptr;

private:
    fakeportal::FakePortal& portal_;
    std::shared_ptr<Gate> gate_;
};

class PortalShellSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
    // Waits for the work of the tests before the portal's folder goes with
    // the store in it.
    virtual void cleanupTestCase();

protected:
    virtual void portal_ready(fakeportal::FakePortal& /*portal*/) {}
    virtual void window_ready(MainWindow& /*window*/, AppContext& /*ctx*/) {}

    fakeportal::FakePortal portal;

private:
    ShellDriver driver_{portal};
    std::string runtime_;
    SettingsStore store_;
    SharedApiClient client_;
    AppContext ctx_;
    std::vector<std::unique_ptr<MainWindow>> windows_;
};

}  // namespace vozor::test
