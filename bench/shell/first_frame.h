#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vozor::bench {

// When VOZOR_BENCH_FIRST_FRAME is set, prints "first-frame <ns>" (wall clock,
// nanoseconds since the epoch) once, at the first frame swap of the first
// top-level window the engine created. The swap may come on the render
// thread, so the slot touches nothing but stdout.
inline void report_first_frame(QQmlApplicationEngine& engine) {
    if (std::getenv("VOZOR_BENCH_FIRST_FRAME") == nullptr || engine.rootObjects().isEmpty()) {
        return;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (window == nullptr) {
        return;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            static bool done = false;
            if (done) {
                return;
            }
            done = true;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            std::printf("first-frame %lld\n", static_cast<long long>(ns));
            std::fflush(stdout);
        },
        Qt::DirectConnection);
}

}  // namespace vozor::bench
