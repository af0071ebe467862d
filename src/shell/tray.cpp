/*
 * Shows the tray icon with its menu and blinks it while something is unread. A count enters
 * through update_tray_unread and reaches TrayBlink, which chooses the image and starts or stops a
 * ticker; the ticker's timer calls tick, and the chosen image comes back to Tray::show_image,
 * which sets the icon. TrayBlink knows only the BlinkTicker interface and a callback, so its logic
 * does not depend on a real timer or icon. The menu looks the window up at each click, since the
 * window may be gone by then.
 */
#include "shell/tray.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdlib>

#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/window_ops.h"

namespace vozor {

TrayBlink::TrayBlink(BlinkTicker& ticker, std::function<void(Image)> show)
    : ticker_(ticker), show_(std::move(show)) {}

void TrayBlink::show_unread(qint64 count) {
    if (count < 1) {
        ticker_.stop();
        remaining_ = 0;
        phase_ = false;
        show_(Image::normal);
        return;
    }
    // A positive count starts the blinking anew even if it has not changed. The alert image shows
    // at once, and phase_ being false makes the first tick switch to the normal one.
    show_(Image::alert);
    remaining_ = kChanges;
    phase_ = false;
    ticker_.start(kPeriod);
}

void TrayBlink::tick() {
    // If kChanges were 3, the ticks would show normal, alert, normal; the fourth would land here,
    // stop the ticker and leave the alert image up until a count below 1 comes.
    if (remaining_ <= 0) {
        ticker_.stop();
        show_(Image::alert);
        return;
    }
    show_(phase_ ? Image::alert : Image::normal);
    phase_ = !phase_;
    --remaining_;
}

class Tray::QtTicker final : public BlinkTicker {
public:
    explicit QtTicker(std::function<void()> body) { timer_.callOnTimeout(std::move(body)); }
    void start(std::chrono::milliseconds period) override { timer_.start(period); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

Tray* Tray::create(QPointer<MainWindow> window, CheckUpdates check_updates, QObject* parent) {
    // Being set at all, even to an empty value, is enough to go without a tray.
    if (std::getenv("RIDAZOZ_IV_ERAV") != nullptr) {
        return nullptr;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return nullptr;
    }
    QIcon normal(QStringLiteral(":/Vozor/App/icons/tray.png"));
    QIcon alert(QStringLiteral(":/Vozor/App/icons/tray-unread.png"));
    if (normal.isNull() || alert.isNull()) {
        return nullptr;
    }
    return new Tray(std::move(window), std::move(check_updates), std::move(normal),
                    std::move(alert), parent);
}

Tray::Tray(QPointer<MainWindow> window, CheckUpdates check_updates, QIcon normal, QIcon alert,
           QObject* parent)
    : QObject(parent),
      window_(std::move(window)),
      check_updates_(std::move(check_updates)),
      normal_icon_(std::move(normal)),
      alert_icon_(std::move(alert)) {
    // The ticker comes first because TrayBlink keeps a reference to it. Its callback reads blink_
    // only when the timer fires, and by then blink_ is set.
    ticker_ = std::make_unique<QtTicker>([this] { blink_->tick(); });
    blink_ = std::make_unique<TrayBlink>(*ticker_,
                                         [this](TrayBlink::Image image) { show_image(image); });
    icon_ = new QSystemTrayIcon(normal_icon_, this);
    icon_->setToolTip(QStringLiteral("HelpDesk Vozor"));
    build_menu();
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) {
                    return;
                }
                if (MainWindow* window = window_.data()) {
                    show_main_window(*window);
                }
            });
    icon_->show();
}

// Members are destroyed after this body but before QObject deletes its children, so an icon left
// to its parent would outlive menu_.
Tray::~Tray() {
    // The icon refers to the menu; it goes first.
    delete icon_;
}

void Tray::build_menu() {
    menu_ = std::make_unique<QMenu>();
    auto with_window = [this](void (*action)(MainWindow&)) {
        return [this, action] {
            if (MainWindow* window = window_.data()) {
                action(*window);
            }
        };
    };
    menu_->addAction(QStringLiteral("Открыть"), this,
                     with_window([](MainWindow& w) { show_main_window(w); }));
    menu_->addAction(QStringLiteral("Настройки"), this,
                     with_window([](MainWindow& w) { w.show_settings_page(); }));
    menu_->addAction(QStringLiteral("О программе"), this,
                     with_window([](MainWindow& w) { w.show_about(); }));
    menu_->addAction(QStringLiteral("Проверить обновления"), this, [this] {
        if (window_ && check_updates_) {
            check_updates_();
        }
    });
    // Signs out through the window, whereas the entry after it ends the whole application.
    menu_->addAction(QStringLiteral("Выход"), this,
                     with_window([](MainWindow& w) { w.sign_out(); }));
    menu_->addAction(QStringLiteral("Закрыть"), this, [] { QCoreApplication::quit(); });
    icon_->setContextMenu(menu_.get());
}

void Tray::show_image(TrayBlink::Image image) {
    alert_shown_ = image == TrayBlink::Image::alert;
    icon_->setIcon(alert_shown_ ? alert_icon_ : normal_icon_);
}

void Tray::update_unread(qint64 count) {
    blink_->show_unread(count);
}

void update_tray_unread(const AppContext& ctx, qint64 count) {
    // Without a tray the count is dropped.
    if (Tray* tray = ctx.hooks->tray.data()) {
        tray->update_unread(count);
    }
}

}  // namespace vozor
