#pragma once

// A bounded pool of worker threads for blocking portal and store work.
//
// Threads start on demand, up to the bound, and then wait for more work, so a
// slow portal queues tasks instead of piling up threads. A task that throws
// ends only itself. Any thread may submit.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace vozor {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t max_threads);
    // Waits for the running tasks; queued ones are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task);

    // While paused, submitted tasks wait in the queue and no thread starts;
    // resume() lets them run. Start-up pauses the pool until the window has
    // drawn its first frame, so that the first requests (and the loading of
    // the HTTP library they need) do not compete with it.
    void pause();
    void resume();

    // Tasks queued or running.
    std::size_t pending() const;
    std::size_t thread_count() const;

    // Waits until nothing is queued or running; false when `timeout` passed first.
    bool wait_idle(std::chrono::milliseconds timeout) const;

    // Held by work that must finish before the process ends (a store write).
    // Take it where the work is started, so that queued work counts too.
    class ExitGuard {
    public:
        explicit ExitGuard(WorkerPool& pool);
        ~ExitGuard();
        ExitGuard(ExitGuard&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)) {}
        ExitGuard& operator=(ExitGuard&&) = delete;

    private:
        WorkerPool* pool_;
    };
    ExitGuard hold_exit() { return ExitGuard(*this); }

    // Waits for the exit guards that are held; false when `timeout` passed first.
    bool wait_exit_guards(std::chrono::milliseconds timeout) const;

private:
    void run();
    // Starts threads while the queue is longer than the threads that will
    // take from it; called with the lock held.
    void start_threads_locked();

    const std::size_t max_threads_;
    mutable std::mutex mutex_;
    mutable std::condition_variable work_ready_;
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::size_t starting_ = 0;  // started, not yet waiting for work
    std::size_t running_ = 0;
    std::size_t exit_guards_ = 0;
    bool stopping_ = false;
    bool paused_ = false;
};

// The process's pool (8 threads). Never destroyed, so a task still running when
// main returns does not meet a dead pool.
WorkerPool& worker_pool();

}  // namespace vozor
