#pragma once

// Waiting until a worker pool has run everything handed to it, for tests and benchmarks that
// check what the work left behind. The wait sleeps on the pool's own condition, which the end
// of every task wakes.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "core/worker_pool.h"

namespace vozor::test {

struct PoolWait {
    // Waits until `pool` has nothing queued or running, then gives the answer of `idle_too`,
    // called while no task can start or end; nullopt when `timeout` passed first. `idle_too`
    // must not submit to the pool.
    static std::optional<bool> idle_and(const WorkerPool& pool, std::chrono::milliseconds timeout,
                                        const std::function<bool()>& idle_too) {
        std::unique_lock lock(pool.mutex_);
        if (!pool.changed_.wait_for(lock, timeout, [&] { return pool.pending_locked() == 0; })) {
            return std::nullopt;
        }
        return !idle_too || idle_too();
    }
};

// True once `pool` has nothing queued or running; false when `timeout` passed first.
inline bool wait_idle(const WorkerPool& pool, std::chrono::milliseconds timeout) {
    return PoolWait::idle_and(pool, timeout, {}).has_value();
}

}  // namespace vozor::test
