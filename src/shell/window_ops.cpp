#include "shell/window_ops.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QObject>
#include <QScreen>
#include <QWindow>

#include <algorithm>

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
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QPoint placed_position(const QRect& frame, const QRect& work_area, bool centre) {
    // Edges as left/top inclusive, right/bottom exclusive.
    const int left = frame.x();
    const int top = frame.y();
    const int w = std::max(1, frame.width());
    const int h = std::max(1, frame.height());
    const int work_left = work_area.x();
    const int work_top = work_area.y();
    const int work_right = work_area.x() + work_area.width();
    const int work_bottom = work_area.y() + work_area.height();
    if (centre) {
        return {work_left + std::max(0, (std::max(1, work_right - work_left) - w) / 2),
                work_top + std::max(0, (std::max(1, work_bottom - work_top) - h) / 2)};
    }
    return {std::min(work_right - w, std::max(left, work_left)),
            std::min(work_bottom - h, std::max(top, work_top))};
}

bool place_main_window(MainWindow& window, bool centre) {
    QWindow* native = window.window();
    if (native == nullptr || native->screen() == nullptr) {
        return false;
    }
    const QRect frame = native->frameGeometry();
    const QPoint target = placed_position(frame, native->screen()->availableGeometry(), centre);
    if (target != frame.topLeft()) {
        native->setFramePosition(target);
    }
    return true;
}

void apply_window_icon(MainWindow& window) {
    static const QIcon icon(QStringLiteral(":/Vozor/App/icons/window.png"));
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

}  // namespace vozor
