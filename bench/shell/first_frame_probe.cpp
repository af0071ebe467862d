// Preloaded into a Qt Quick program (LD_PRELOAD) by the shell benchmark; the program itself
// is not changed.
// - VOZOR_BENCH_FIRST_FRAME names a file: writes into it the wall-clock time in nanoseconds
//   since the epoch of the first frame swap of the program's first Qt Quick window.
// - VOZOR_BENCH_FRAMES names a file: keeps in it, as one native 64-bit integer, the number of
//   frames swapped so far. The file is mapped, so counting makes no system call.
// - VOZOR_BENCH_BACKEND names a file: writes into it, at the first frame swap, the graphics
//   API the first window's scene graph draws with ("software", "opengl", ...).
// - SIGUSR1 turns on the software scene graph's log of the region each frame repaints.
//
// The swap may come on the render thread; the slot touches only the file and the mapping.

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic_flag written = ATOMIC_FLAG_INIT;
std::atomic<std::int64_t>* frames = nullptr;
int wake_fd = -1;

const char* named(const char* variable) {
    const char* path = std::getenv(variable);
    return path != nullptr && *path != '\0' ? path : nullptr;
}

void frame_swapped() {
    if (frames != nullptr) {
        frames->fetch_add(1, std::memory_order_relaxed);
    }
    const char* path = named("VOZOR_BENCH_FIRST_FRAME");
    if (path == nullptr || written.test_and_set()) {
        return;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(ns));
        std::fclose(file);
    }
}

void write_backend(QQuickWindow* window) {
    const char* path = named("VOZOR_BENCH_BACKEND");
    QSGRendererInterface* renderer = window->rendererInterface();
    if (path == nullptr || renderer == nullptr) {
        return;
    }
    const char* name = "other";
    switch (renderer->graphicsApi()) {
        case QSGRendererInterface::Software:
            name = "software";
            break;
        case QSGRendererInterface::OpenGL:
            name = "opengl";
            break;
        case QSGRendererInterface::Vulkan:
            name = "vulkan";
            break;
        default:
            break;
    }
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%s\n", name);
        std::fclose(file);
    }
}

void map_frame_counter() {
    const char* path = named("VOZOR_BENCH_FRAMES");
    if (path == nullptr) {
        return;
    }
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return;
    }
    if (::ftruncate(fd, sizeof(std::int64_t)) == 0) {
        void* memory =
            ::mmap(nullptr, sizeof(std::int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory != MAP_FAILED) {
            frames = new (memory) std::atomic<std::int64_t>(0);
        }
    }
    ::close(fd);
}

void on_signal(int) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wake_fd, &one, sizeof(one));
}

// The log is switched on the UI thread; the handler only wakes it.
void watch_log_signal() {
    wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(wake_fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto ignored = ::read(wake_fd, &count, sizeof(count));
        QLoggingCategory::setFilterRules(
            QStringLiteral("qt.scenegraph.softwarecontext.renderer.debug=true"));
    });
    std::signal(SIGUSR1, on_signal);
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
                QObject::connect(window, &QQuickWindow::frameSwapped, window, frame_swapped,
                                 Qt::DirectConnection);
                QObject::connect(
                    window, &QQuickWindow::frameSwapped, window,
                    [window] { write_backend(window); }, Qt::SingleShotConnection);
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            }
        }
        return false;
    }
};

void install_probe() {
    if (qobject_cast<QGuiApplication*>(qApp) == nullptr) {
        return;
    }
    map_frame_counter();
    watch_log_signal();
    qApp->installEventFilter(new WindowWatch(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
