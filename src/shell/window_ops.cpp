/*
 * Places, shows and decorates the native window behind MainWindow, and changes how it takes close
 * requests and repeated keys. The operations fetch the QWindow anew at each call and leave it
 * alone when it is null. Closing and showing are a pair: the close filter marks the window
 * minimised and hides it, and show_main_window clears that mark before showing it. The position
 * arithmetic stands apart in placed_position, which touches no window.
 */
#include "shell/window_ops.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QObject>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>

#include "shell/mainwindow.h"

namespace vozor {
namespace {

// Refuses the close request of the window it watches and hides the window.
class CloseToHide final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            if (auto* window = qobject_cast<QWindow*>(watched)) {
                event->ignore();
                window->setWindowStates(window->windowStates() | Qt::WindowMinimized);
                window->hide();
                // True ends the delivery, so the window itself never handles the close.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// See install_key_repeat_marks.
class KeyRepeatMarks final : public QObject {
public:
    // The window is both parent and watched object, so the filter is deleted with it.
    explicit KeyRepeatMarks(QWindow* window) : QObject(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            released_ = Released{key->nativeScanCode(), key->timestamp()};
            return false;
        }
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // Any press uses up the remembered release, so one release marks one press at most.
        // Release of code 38 at 5000, then press of 38 at 5000: a repeat. A second press at 5000
        // finds nothing and passes as fresh.
        const std::optional<Released> released = std::exchange(released_, std::nullopt);
        // A press with no time cannot be told from a new one.
        if (key->isAutoRepeat() || key->nativeScanCode() == 0 || key->timestamp() == 0 ||
            !released || released->scan_code != key->nativeScanCode() ||
            released->time != key->timestamp()) {
            return false;
        }
        // The repeat flag is given at construction, so the press is rebuilt with it set. The
        // constructor takes no timestamp, which is why that is copied separately.
        QKeyEvent repeat(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                         key->nativeVirtualKey(), key->nativeModifiers(), key->text(), true,
                         key->count(), key->device());
        repeat.setTimestamp(key->timestamp());
        // The copy comes through this filter again and passes, since it is already marked as a
        // repeat. The original stops here, so it takes over the copy's accepted state for whoever
        // sent it.
        QCoreApplication::sendEvent(watched, &repeat);
        key->setAccepted(repeat.isAccepted());
        return true;
    }

private:
    struct Released {
        quint32 scan_code = 0;
        quint64 time = 0;
    };
    std::optional<Released> released_;
};

}  // namespace

QPoint placed_position(const QRect& frame, const QRect& work_area, bool centre) {
    // Edges as left/top inclusive, right/bottom exclusive.
    const int left = frame.x();
    const int top = frame.y();
    // An empty frame counts as one pixel, so it still lands inside the area.
    const int w = std::max(1, frame.width());
    const int h = std::max(1, frame.height());
    const int work_left = work_area.x();
    const int work_top = work_area.y();
    const int work_right = work_area.x() + work_area.width();
    const int work_bottom = work_area.y() + work_area.height();
    if (centre) {
        // In a 1920x1080 area at 0,0 an 800x600 frame goes to 560,240. A frame larger than the
        // area starts at its left and top edges instead of at a negative offset.
        return {work_left + std::max(0, (std::max(1, work_right - work_left) - w) / 2),
                work_top + std::max(0, (std::max(1, work_bottom - work_top) - h) / 2)};
    }
    // The right and bottom limits are applied last and so win. With a work area 1920 wide from 0,
    // a frame 800 wide at 1500 moves to 1120, and one 2000 wide goes to -80.
    return {std::min(work_right - w, std::max(left, work_left)),
            std::min(work_bottom - h, std::max(top, work_top))};
}

bool place_main_window(MainWindow& window, bool centre) {
    QWindow* native = window.window();
    if (native == nullptr || native->screen() == nullptr) {
        return false;
    }
    // Size and position are both taken with the window's frame, so the title bar stays inside the
    // area too.
    const QRect frame = native->frameGeometry();
    const QPoint target = placed_position(frame, native->screen()->availableGeometry(), centre);
    if (target != frame.topLeft()) {
        native->setFramePosition(target);
    }
    return true;
}

void apply_window_icon(MainWindow& window) {
    static const QIcon icon(QStringLiteral(":/Vozor/App/icons/window.png"));
    // An application icon that is already set stays; the window gets this one either way.
    if (QGuiApplication::windowIcon().isNull()) {
        QGuiApplication::setWindowIcon(icon);
    }
    if (QWindow* native = window.window()) {
        native->setIcon(icon);
    }
}

void show_main_window(MainWindow& window) {
    QWindow* native = window.window();
    if (native == nullptr) {
        return;
    }
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    native->setWindowStates(native->windowStates() & ~Qt::WindowMinimized);
    native->show();
    native->requestUpdate();
    native->raise();
    native->requestActivate();
    place_main_window(window, false);
}

bool show_new_main_window(MainWindow& window) {
    QWindow* native = window.window();
    if (native == nullptr) {
        return false;
    }
    native->show();
    if (!native->isVisible()) {
        return false;
    }
    // Until the window is active Qt Quick gives no item the keyboard; on X11 without a window
    // manager only the program asks for it. Qt waits for the window to be mapped.
    native->requestActivate();
    return true;
}

void install_close_handler(MainWindow& window) {
    if (QWindow* native = window.window()) {
        native->installEventFilter(new CloseToHide(native));
    }
}

void install_key_repeat_marks(MainWindow& window) {
    if (QWindow* native = window.window()) {
        native->installEventFilter(new KeyRepeatMarks(native));
    }
}

}  // namespace vozor
