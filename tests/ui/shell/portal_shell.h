#pragma once

// The set-up of a Quick Test run of the real shell end to end
// (QUICK_TEST_MAIN_WITH_SETUP): the real handlers of the wiring and the
// workflows and a signed-in portal client talking to the fake HTTPS portal,
// which answers the sign-in, the categories, the watchers, an empty ticket
// list and the unread count. A run sets its own answers and singletons in
// portal_ready() and reaches its window in window_ready(). UI thread.

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/settings.h"
#include "fake_portal.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"

class QQmlEngine;

namespace vozor::test {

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
    std::string runtime_;
    SettingsStore store_;
    SharedApiClient client_;
    AppContext ctx_;
    std::vector<std::unique_ptr<MainWindow>> windows_;
};

}  // namespace vozor::test
