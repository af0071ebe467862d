// Qt Quick Test runner for the ticket page end to end (portal_shell.h): the
// portal shows ticket 42.

#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include "fake_portal.h"
#include "portal_shell.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

using vozor::fakeportal::FakePortal;
using vozor::fakeportal::Reply;

// The comments, attachments and watchers are empty arrays, so the page starts without rows in
// those lists.
constexpr const char* kTicketJson =
    R"({"id":42,"subject":"Принтер","description":"Не печатает","status":"Новая","statusId":1,)"
    R"("priority":"Высокий","comments":[],"attachments":[],"watchers":[]})";

}  // namespace

class Setup : public vozor::test::PortalShellSetup {
    Q_OBJECT

protected:
    // Adds to the answers the base set-up has already given. Only ticket 42 is answered here; a
    // test that opens another id needs a reply of its own.
    void portal_ready(FakePortal& p) override {
        p.set_reply("GET", "/api/tickets/42", Reply::json(200, kTicketJson));
        p.set_reply("GET", "/api/notifications",
                    Reply::json(200, R"({"count":0,"notifications":[],"lastId":0})"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ticket_detail_e2e, Setup)

#include "ticket_detail_e2e_test.moc"
