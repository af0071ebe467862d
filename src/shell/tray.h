#pragma once

// The notification-area icon with its menu, and its unread blink. UI thread
// only. No tray host, RIDAZOZ_IV_ERAV or an unreadable image: no tray, and
// the program runs on without it.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vozor {

class MainWindow;
struct AppContext;

// The repeating timer that drives the blink; a QTimer in the program, a
// manual clock in tests.
class BlinkTicker {
public:
    virtual ~BlinkTicker() = default;
    virtual void start(std::chrono::milliseconds period) = 0;
    virtual void stop() = 0;
};

// The blink after an unread-count reply: alert at once, then six changes
// every 2 s (normal, alert, ...), then it rests on alert. A count below 1
// stops it on the normal image.
class TrayBlink {
public:
    enum class Image { normal, alert };
    static constexpr std::chrono::milliseconds kPeriod{2000};
    static constexpr int kChanges = 6;

    TrayBlink(BlinkTicker& ticker, std::function<void(Image)> show);

    void show_unread(qint64 count);
    // Body of the ticker.
    void tick();

private:
    BlinkTicker& ticker_;
    std::function<void(Image)> show_;
    int remaining_ = 0;
    bool phase_ = false;  // false: the next tick shows the normal image
};

class Tray final : public QObject {
    Q_OBJECT

public:
    // Menu actions that leave the tray: the update check (interactive).
    using CheckUpdates = std::function<void()>;

    // The tray for `window`, or null when there is none (see top).
    static Tray* create(QPointer<MainWindow> window, CheckUpdates check_updates, QObject* parent);

    ~Tray() override;

    // Follows an unread-count reply (0 after a failed one).
    void update_unread(qint64 count);

    bool showing_alert() const { return alert_shown_; }

private:
    Tray(QPointer<MainWindow> window, CheckUpdates check_updates, QIcon normal, QIcon alert,
         QObject* parent);
    void build_menu();
    void show_image(TrayBlink::Image image);

    class QtTicker;

    QPointer<MainWindow> window_;
    CheckUpdates check_updates_;
    QIcon normal_icon_;
    QIcon alert_icon_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    std::unique_ptr<QtTicker> ticker_;
    std::unique_ptr<TrayBlink> blink_;
    bool alert_shown_ = false;
};

// Follows an unread-count reply in the tray, when there is one. UI thread.
void update_tray_unread(const AppContext& ctx, qint64 count);

}  // namespace vozor
