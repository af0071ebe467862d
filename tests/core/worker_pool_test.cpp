// The bounded worker pool: threads stay within each lane's bound, one lane's
// held tasks hold back no other, a task that throws ends only itself, a paused
// pool holds its tasks, the wait for idle sees them all, the exit waits for
// held guards, and a pool goes with tasks still queued.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/worker_pool.h"
#include "support/gate.h"

namespace vozor {
namespace {

using namespace std::chrono_literals;
using test::Gate;

TEST(WorkerPool, HungTasksQueueInsteadOfPilingUpThreads) {
    Gate gate;
    std::atomic<int> done = 0;
    {
        WorkerPool pool(4);
        for (int tick = 0; tick < 100; ++tick) {
            pool.submit([&] {
                gate.wait();
                ++done;
            });
        }
        EXPECT_LE(pool.thread_count(), 4u);
        EXPECT_EQ(pool.pending(), 100u);
        gate.open();
        EXPECT_TRUE(pool.wait_idle(10s));
        EXPECT_EQ(pool.pending(), 0u);
    }
    EXPECT_EQ(done, 100);
}

TEST(WorkerPool, AHeldTaskDoesNotHoldBackTheNext) {
    WorkerPool pool(4);
    // One thread, idle.
    pool.submit([] {});
    ASSERT_TRUE(pool.wait_idle(10s));
    for (int round = 0; round < 50; ++round) {
        Gate gate;
        std::atomic<bool> second = false;
        pool.submit([&] { gate.wait(); });
        pool.submit([&] { second = true; });
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (!second && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(second) << "round " << round;
        gate.open();
        ASSERT_TRUE(pool.wait_idle(10s));
    }
}

TEST(WorkerPool, PausedTasksWaitAndAllRunOnResume) {
    WorkerPool pool(4);
    pool.pause();
    Gate gate;
    std::atomic<int> started = 0;
    for (int i = 0; i < 6; ++i) {
        pool.submit([&] {
            ++started;
            gate.wait();
        });
    }
    EXPECT_EQ(pool.pending(), 6u);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(pool.thread_count(), 0u);

    // Resuming starts threads up to the bound for the queued tasks at once,
    // not one per later submit.
    pool.resume();
    for (int i = 0; i < 1000 && started < 4; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(started, 4);
    EXPECT_EQ(pool.thread_count(), 4u);
    gate.open();
    EXPECT_TRUE(pool.wait_idle(10s));
    EXPECT_EQ(started, 6);
    pool.resume();  // a second resume changes nothing
    pool.submit([&] { ++started; });
    EXPECT_TRUE(pool.wait_idle(10s));
    EXPECT_EQ(started, 7);
}

TEST(WorkerPool, APausedPoolWithIdleThreadsHoldsNewTasks) {
    WorkerPool pool(2);
    pool.submit([] {});
    ASSERT_TRUE(pool.wait_idle(10s));
    pool.pause();
    std::atomic<bool> ran = false;
    pool.submit([&] { ran = true; });
    EXPECT_EQ(pool.pending(), 1u);
    EXPECT_FALSE(ran);
    pool.resume();
    EXPECT_TRUE(pool.wait_idle(10s));
    EXPECT_TRUE(ran);
}

// Idle means nothing queued, also in a paused pool, and nothing running; the question asked
// while idle is asked only then, and its answer is the wait's.
TEST(WorkerPool, IsIdleWithNothingQueuedOrRunning) {
    WorkerPool pool(2);
    bool asked = false;
    const auto ask = [&] {
        asked = true;
        return true;
    };
    pool.pause();
    pool.submit([] {});
    EXPECT_FALSE(pool.wait_idle(0ms, ask));
    Gate gate;
    pool.submit([&] { gate.wait(); });
    pool.resume();
    EXPECT_FALSE(pool.wait_idle(0ms, ask));
    EXPECT_FALSE(asked);
    gate.open();
    EXPECT_TRUE(pool.wait_idle(10s, ask));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(pool.wait_idle(10s, [] { return false; }));
}

TEST(WorkerPool, AThrowingTaskEndsOnlyItself) {
    WorkerPool pool(1);
    std::atomic<int> ran = 0;
    pool.submit([] { throw std::runtime_error("broken"); });
    pool.submit([&] { ++ran; });
    pool.submit([] { throw 7; });
    pool.submit([&] { ++ran; });
    ASSERT_TRUE(pool.wait_idle(10s));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(pool.thread_count(), 1u);
}

TEST(WorkerPool, ExitWaitsForHeldGuardsWithinItsBound) {
    WorkerPool pool(2);
    Gate gate;
    pool.submit([&] {
        const auto guard = pool.hold_exit();
        gate.wait();
    });
    // The guard is taken on the worker; wait until it runs.
    while (pool.wait_exit_guards(0ms)) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(pool.wait_exit_guards(20ms));
    gate.open();
    EXPECT_TRUE(pool.wait_exit_guards(10s));
}

TEST(WorkerPool, EachLaneHasItsOwnBoundedThreads) {
    WorkerPool pool(WorkerPool::Bounds{.portal = 3, .transfer = 2});
    Gate gate;
    std::atomic<int> held = 0;
    // More held transfers than the lane has threads.
    for (int i = 0; i < 6; ++i) {
        pool.submit(
            [&] {
                ++held;
                gate.wait();
            },
            Lane::transfer);
    }
    std::atomic<int> portal = 0;
    for (int i = 0; i < 10; ++i) {
        pool.submit([&] { ++portal; });
    }
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while ((portal < 10 || held < 2) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(portal, 10);
    EXPECT_EQ(held, 2);
    EXPECT_EQ(pool.thread_count(Lane::transfer), 2u);
    EXPECT_LE(pool.thread_count(Lane::portal), 3u);
    gate.open();
    EXPECT_TRUE(pool.wait_idle(10s));
    EXPECT_EQ(held, 6);
}

// The queued tasks a pool drops as it goes release their captures outside its lock: one that
// holds an exit guard of the same pool lets the pool go.
TEST(WorkerPool, GoesWithAQueuedTaskThatHoldsItsExitGuard) {
    auto* const pool = new WorkerPool(1);
    pool->pause();
    auto guard = std::make_shared<WorkerPool::ExitGuard>(pool->hold_exit());
    pool->submit([guard] {});
    guard.reset();  // the queued task holds the last one
    std::promise<void> gone;
    std::future<void> destroyed = gone.get_future();
    std::thread([pool, gone = std::move(gone)]() mutable {
        delete pool;
        gone.set_value();
    }).detach();
    // Bounded, so that a pool stuck on its own lock fails the test instead of hanging the
    // run; the stuck thread keeps the pool then.
    EXPECT_EQ(destroyed.wait_for(60s), std::future_status::ready)
        << "the pool did not go with the guard still queued";
}

}  // namespace
}  // namespace vozor
