// Qt Quick Test runner for the ticket page end to end (portal_shell.h): the
// portal shows ticket 42 and holds each comment's answer at a gate that QML
// opens through the singleton Portal, which also puts text on the system
// clipboard.

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>
#include <string>

#include "fake_portal.h"
#include "portal_shell.h"
#include "support/gate.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

using vozor::fakeportal::FakePortal;
using vozor::fakeportal::Reply;

constexpr const char* kTicketJson =
    R"({"id":42,"subject":"Принтер","description":"Не печатает","status":"Новая","statusId":1,)"
    R"("priority":"Высокий","comments":[],"attachments":[],"watchers":[]})";

}  // namespace

class Portal : public QObject {
    Q_OBJECT

public:
    explicit Portal(FakePortal& portal) : portal_(portal) {}

    // Requests that reached `path` with `method`.
    Q_INVOKABLE int count(const QString& method, const QString& path) const {
        return static_cast<int>(
            portal_.requests_to(method.toStdString(), path.toStdString()).size());
    }

    // The next comments on ticket 42 wait until release(), then are created
    // or, without `created`, refused.
    Q_INVOKABLE void hold_comments(bool created) {
        gate_ = std::make_shared<vozor::test::Gate>();
        portal_.set_handler(
            "POST", "/api/tickets/42/comments",
            gate_->hold(created ? Reply::json(200, R"({"id":77,"body":"abc","isInternal":false})")
                                : Reply::json(403, R"({"message":"Нет доступа"})")));
    }
    Q_INVOKABLE void release() {
        if (gate_) {
            gate_->open();
        }
    }

    Q_INVOKABLE void set_clipboard(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
    }

private:
    FakePortal& portal_;
    std::shared_ptr<vozor::test::Gate> gate_;
};

class Setup : public vozor::test::PortalShellSetup {
    Q_OBJECT

protected:
    void portal_ready(FakePortal& p) override {
        qmlRegisterSingletonInstance("TicketDetailEndToEnd", 1, 0, "Portal", &portal_);
        p.set_reply("GET", "/api/tickets/42", Reply::json(200, kTicketJson));
        p.set_reply("GET", "/api/notifications",
                    Reply::json(200, R"({"count":0,"notifications":[],"lastId":0})"));
    }

    // A request still held lets its worker go before the work is waited for.
    void cleanupTestCase() override {
        portal_.release();
        PortalShellSetup::cleanupTestCase();
    }

private:
    Portal portal_{portal};
};

QUICK_TEST_MAIN_WITH_SETUP(ticket_detail_e2e, Setup)

#include "ticket_detail_e2e_test.moc"
