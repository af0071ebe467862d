#pragma once

// Settling what a fixture with a store left going, before its folder goes: the store's
// writes, the worker pool's tasks and, where the test has a UI thread, what was posted to it.
// A write can start a task, and a task can queue a write or post a closure, so they are
// waited for in rounds until one round finds all of them with nothing to do.

#include <chrono>
#include <functional>

#include "core/store_writer.h"
#include "core/worker_pool.h"

namespace vozor::test {

// Runs on the UI thread what was posted to it so far; true when that was anything
// (run_posted in support/run_posted.h).
using RunPosted = std::function<bool()>;

// True once the writer and the pool were idle at one moment and, with `run_posted`, nothing
// was posted to the UI thread by then; false when the waits ran out first (a write waiting
// for another process's lock, a task that never ends).
[[nodiscard]] inline bool settle(const StoreWriter& writer, const RunPosted& run_posted = {},
                                 const WorkerPool& pool = worker_pool()) {
    using namespace std::chrono_literals;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
        if (!writer.flush(30s) || !pool.wait_idle(30s)) {
            return false;
        }
        // The writer is asked under the pool's lock (its own is a leaf lock), so no task can
        // queue a write between the two answers.
        const bool both_idle = pool.wait_idle(0ms, [&] { return writer.flush(0ms); });
        const bool posted = run_posted && run_posted();
        if (both_idle && !posted) {
            return true;
        }
    }
    return false;
}

}  // namespace vozor::test
