// Qt Quick Test runner for the profile and settings pages end to end
// (portal_shell.h), with the portal taking a profile's save. The singleton
// Store stands for a second start: it stores another portal address and asks
// the running client to take it over.

#include <QString>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include "core/settings.h"
#include "fake_portal.h"
#include "portal_shell.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "support/direct_writes.h"
#include "workflows/settings_page.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

class Store : public QObject {
    Q_OBJECT
    // How many takeovers the window has followed.
    Q_PROPERTY(int taken READ taken NOTIFY takenChanged)

public:
    vozor::AppContext* ctx = nullptr;

    int taken() const { return taken_; }

    // What a second start with "-server `address`" leaves in the store and
    // asks the client to do; `taken` counts it once the window followed.
    Q_INVOKABLE bool store_portal_address(const QString& address) {
        vozor::AppSettings changed = vozor::load_settings(ctx->api->store);
        changed.base_url = address.toStdString();
        if (!vozor::test::save_settings(ctx->api->store, changed)) {
            return false;
        }
        vozor::workflows::adopt_stored_portal_address(*ctx);
        // Behind the takeover on the store's writer and the write it queued
        // there, so that the next address stored is not written over; then
        // behind what it posted to the window.
        vozor::queue_store_step(ctx->api->store, [this](const vozor::SettingsStore&) {
            vozor::queue_store_step(ctx->api->store,
                                    [this, window = ctx->window](const vozor::SettingsStore&) {
                                        vozor::post_to_ui(window, [this](vozor::MainWindow&) {
                                            ++taken_;
                                            emit takenChanged();
                                        });
                                    });
        });
        return true;
    }
    // The portal address the client talks to.
    Q_INVOKABLE QString portal_address() const {
        return QString::fromStdString(snapshot(*ctx->api->settings).base_url);
    }

signals:
    void takenChanged();

private:
    int taken_ = 0;
};

class Setup : public vozor::test::PortalShellSetup {
    Q_OBJECT

protected:
    void portal_ready(vozor::fakeportal::FakePortal& p) override {
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Store", &store_);
        p.set_reply(
            "PUT", "/api/profile",
            vozor::fakeportal::Reply::json(
                200, R"({"username":"ivanov","email":"ivanov@example.ru",)"
                     R"("organizationName":"ООО Ромашка","telegramPersonalEnabled":true})"));
    }
    void window_ready(vozor::MainWindow&, vozor::AppContext& ctx) override { store_.ctx = &ctx; }

private:
    Store store_;
};

QUICK_TEST_MAIN_WITH_SETUP(account_e2e, Setup)

#include "account_e2e_test.moc"
