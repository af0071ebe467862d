#pragma once

// Waiting for what another thread, the portal or the event loop brings about: the condition
// is asked again and again, and between the asks the events of this thread's Qt event loop
// run, so that queued calls, posted closures and timers do their work. Whether they run is
// chosen where the header is compiled, by whether <QCoreApplication> can be included (a test
// built against Qt), and then at each ask, by whether a QCoreApplication exists; otherwise
// the wait only sleeps a little between the asks. The bound only keeps a broken test from
// hanging.

#include <chrono>
#include <thread>

#if __has_include(<QCoreApplication>)
#include <QCoreApplication>
#define VOZOR_TEST_PUMPS_EVENTS 1
#endif

namespace vozor::test {

inline constexpr std::chrono::milliseconds kWaitBound = std::chrono::seconds(60);

// True once `done` holds; false when `bound` passed first.
template <class Done>
bool wait_until(Done&& done, std::chrono::milliseconds bound = kWaitBound) {
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
#ifdef VOZOR_TEST_PUMPS_EVENTS
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vozor::test
