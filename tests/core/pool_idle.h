#pragma once

// Waiting until a worker pool has run everything handed to it, for tests and benchmarks that
// check what the work left behind.

#include <chrono>
#include <thread>

#include "core/worker_pool.h"

namespace vozor::test {

// True once `pool` has nothing queued or running; false when `timeout` passed first.
inline bool wait_idle(const WorkerPool& pool, std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (pool.pending() != 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vozor::test
