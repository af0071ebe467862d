// Qt Quick Test runner for the new-ticket page end to end: the real shell
// and the real handlers of the wiring and the workflows, a signed-in portal
// client talking to the fake HTTPS portal, and a fake clipboard holding an
// image. QML reads what the portal received through the singleton Portal.

#include <QCoreApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "app/wiring.h"
#include "core/settings.h"
#include "fake_portal.h"
#include "flow_support.h"
#include "sample_answers.h"
#include "shell/app_context.h"
#include "shell/clipboard_image.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "support/run_posted.h"
#include "support/settle.h"
#include "widgets/access/accessibility.h"
#include "workflows/register.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

using vozor::fakeportal::Reply;

class Clipboard final : public vozor::ClipboardImageSource {
public:
    QImage read_image() override { return image; }
    QImage image;
};

}  // namespace

class Portal : public QObject {
    Q_OBJECT

public:
    vozor::fakeportal::FakePortal portal;
    std::shared_ptr<Clipboard> clipboard = std::make_shared<Clipboard>();

    // Requests that reached `path` with `method`.
    Q_INVOKABLE int count(const QString& method, const QString& path) const {
        return static_cast<int>(
            portal.requests_to(method.toStdString(), path.toStdString()).size());
    }
    // The body of the last such request.
    Q_INVOKABLE QString last_body(const QString& method, const QString& path) const {
        const auto found = portal.requests_to(method.toStdString(), path.toStdString());
        return found.empty() ? QString() : QString::fromStdString(found.back().body);
    }
    Q_INVOKABLE void put_image_on_clipboard() {
        clipboard->image = QImage(40, 30, QImage::Format_RGBA8888);
        clipboard->image.fill(Qt::darkGreen);
    }
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        vozor::install_ui_fonts();
        vozor::install_accessibility();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Workers post their results through the UI thread's queue.
        vozor::open_ui_queue(QCoreApplication::instance());
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Portal", &portal_);
        store_ = vozor::test::portal_store(portal_.portal, 0x31);
        runtime_ = portal_.portal.scratch_folder() + "/run";
        ::mkdir(runtime_.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        auto& p = portal_.portal;
        p.set_reply("POST", "/api/auth/login",
                    Reply::json(200, vozor::test::auth_json("access-2", "refresh-2")));
        p.set_reply("GET", "/api/meta/categories",
                    Reply::json(200, R"([{"id":11,"name":"Сеть"},{"id":12,"name":"Почта"}])"));
        p.set_reply("GET", "/api/tickets/watchers",
                    Reply::json(200, std::string("[") + vozor::test::kUserJson + "]"));
        p.set_reply("GET", "/api/tickets", Reply::json(200, "[]"));
        p.set_reply("GET", "/api/notifications/unread-count", Reply::json(200, R"({"count":0})"));
        p.set_reply("POST", "/api/tickets", Reply::json(200, R"({"data":{"id":77}})"));
        p.set_reply("POST", "/api/tickets/77/attachments", Reply::json(200, "{}"));
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        windows_.push_back(std::make_unique<vozor::MainWindow>());
        vozor::MainWindow& window = *windows_.back();
        vozor::AppSettings app;
        app.base_url = portal_.portal.base_url();
        vozor::AuthSession session;
        session.access_token = "access-1";
        session.refresh_token = "refresh-1";
        client_ = vozor::api_client_new(vozor::make_shared_locked(app),
                                        vozor::make_shared_locked(session), store_);
        ctx_ = vozor::test::workflow_context(window, client_);
        ctx_.hooks->clipboard = portal_.clipboard;
        vozor::install_default_handlers(ctx_);
        vozor::register_workflow_handlers(ctx_);
        window.set_signed_in(true);
        // The time choices, as the start-up fills them.
        QStringList hours;
        QStringList minutes;
        for (int n = 0; n < 60; ++n) {
            const QString text = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            if (n < 24) {
                hours << text;
            }
            if (n % 5 == 0) {
                minutes << text;
            }
        }
        window.set_hour_options(hours);
        window.set_minute_options(minutes);
        vozor::publish_main_window(&window);
    }

    // Before the portal's folder goes with the store in it.
    void cleanupTestCase() {
        if (!vozor::test::settle(*store_.writer, vozor::test::run_posted)) {
            qFatal("work of the tests still runs");
        }
        vozor::close_ui_queue();
    }

private:
    Portal portal_;
    std::string runtime_;
    vozor::SettingsStore store_;
    vozor::SharedApiClient client_;
    vozor::AppContext ctx_;
    std::vector<std::unique_ptr<vozor::MainWindow>> windows_;
};

QUICK_TEST_MAIN_WITH_SETUP(newticket_e2e, Setup)

#include "newticket_e2e_test.moc"
