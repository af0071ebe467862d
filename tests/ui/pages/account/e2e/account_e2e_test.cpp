// Qt Quick Test runner for the profile page end to end (portal_shell.h), with
// the portal taking a profile's save.

#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include "fake_portal.h"
#include "portal_shell.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

class Setup : public vozor::test::PortalShellSetup {
    Q_OBJECT

protected:
    void portal_ready(vozor::fakeportal::FakePortal& p) override {
        p.set_reply(
            "PUT", "/api/profile",
            vozor::fakeportal::Reply::json(
                200, R"({"username":"ivanov","email":"ivanov@example.ru",)"
                     R"("organizationName":"ООО Ромашка","telegramPersonalEnabled":true})"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(account_e2e, Setup)

#include "account_e2e_test.moc"
