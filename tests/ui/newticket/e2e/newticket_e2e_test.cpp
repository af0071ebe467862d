// Qt Quick Test runner for the new-ticket page end to end (portal_shell.h),
// with a fake clipboard holding an image. QML reads the bodies the portal
// received through the singleton Portal.

#include <QImage>
#include <QStringList>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "fake_portal.h"
#include "platform/private_files.h"
#include "portal_shell.h"
#include "shell/app_context.h"
#include "shell/clipboard_image.h"
#include "shell/mainwindow.h"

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
    explicit Portal(const vozor::fakeportal::FakePortal& portal) : portal_(portal) {}

    std::shared_ptr<Clipboard> clipboard = std::make_shared<Clipboard>();

    // The body of the last such request.
    Q_INVOKABLE QString last_body(const QString& method, const QString& path) const {
        const auto found = portal_.requests_to(method.toStdString(), path.toStdString());
        return found.empty() ? QString() : QString::fromStdString(found.back().body);
    }
    Q_INVOKABLE void put_image_on_clipboard() {
        clipboard->image = QImage(40, 30, QImage::Format_RGBA8888);
        clipboard->image.fill(Qt::darkGreen);
    }
    Q_INVOKABLE void take_image_off_clipboard() { clipboard->image = QImage(); }
    // The names of the files that went up to `path`, in order.
    Q_INVOKABLE QStringList uploaded_names(const QString& path) const {
        QStringList names;
        for (const auto& request : portal_.requests_to("POST", path.toStdString())) {
            for (const auto& part : request.parts) {
                if (part.name == "file") {
                    names.append(QString::fromStdString(part.file_name));
                }
            }
        }
        return names;
    }
    // The names in the folder of the pasted screenshots.
    Q_INVOKABLE QStringList screenshot_files() const {
        QStringList names;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(vozor::platform::clipboard_images_dir(), error)) {
            names.append(QString::fromStdString(entry.path().filename().string()));
        }
        names.sort();
        return names;
    }

private:
    const vozor::fakeportal::FakePortal& portal_;
};

class Setup : public vozor::test::PortalShellSetup {
    Q_OBJECT

protected:
    void portal_ready(vozor::fakeportal::FakePortal& p) override {
        qmlRegisterSingletonInstance("VozorTest", 1, 0, "Portal", &portal_);
        p.set_reply("POST", "/api/tickets", Reply::json(200, R"({"data":{"id":77}})"));
        p.set_reply("POST", "/api/tickets/77/attachments", Reply::json(200, "{}"));
    }

    void window_ready(vozor::MainWindow& window, vozor::AppContext& ctx) override {
        ctx.hooks->clipboard = portal_.clipboard;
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
    }

private:
    Portal portal_{portal};
};

QUICK_TEST_MAIN_WITH_SETUP(newticket_e2e, Setup)

#include "newticket_e2e_test.moc"
