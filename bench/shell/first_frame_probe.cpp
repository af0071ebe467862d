// Preloaded into a Qt Quick program (LD_PRELOAD) by the start-up benchmark:
// when VOZOR_BENCH_FIRST_FRAME names a file, writes into it the wall-clock
// time in nanoseconds since the epoch of the first frame swap of the
// program's first Qt Quick window. The program itself is not changed.
//
// The swap may come on the render thread; the slot touches only the file.

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic_flag written = ATOMIC_FLAG_INIT;

void write_time() {
    if (written.test_and_set()) {
        return;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    if (std::FILE* file = std::fopen(std::getenv("VOZOR_BENCH_FIRST_FRAME"), "w")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(ns));
        std::fclose(file);
    }
}

// Watches the application's events until the first Qt Quick window is shown,
// then hooks its frame swaps and goes away.
class WindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Expose) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
                QObject::connect(window, &QQuickWindow::frameSwapped, window, write_time,
                                 Qt::DirectConnection);
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            }
        }
        return false;
    }
};

void install_probe() {
    const char* path = std::getenv("VOZOR_BENCH_FIRST_FRAME");
    if (path == nullptr || *path == '\0' || qobject_cast<QGuiApplication*>(qApp) == nullptr) {
        return;
    }
    qApp->installEventFilter(new WindowWatch(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
