#pragma once

// A bounded pool of worker threads for the client's blocking work.
//
// The pool has lanes, each with threads and a queue of its own, so that long file transfers
// cannot hold back the portal calls. In each lane threads start on demand, up to the lane's
// bound, and then stay, waiting for more work, until the pool is destroyed; so a slow portal
// queues tasks instead of piling up threads. A thread the system refuses to start leaves the
// task queued for the threads there are, or for the next submit. A task that throws ends only
// itself, and its captures are released before it counts as done. Any thread may submit.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace vozor {

enum class Lane : std::size_t {
    // portal requests and other short work: the update check, the saving of a pasted
    // screenshot, the freeing of a replaced ticket list
    portal,
    // file bodies (downloads, uploads), the description prefetch, and an update's download
    // and install
    transfer,
};

class WorkerPool {
public:
    struct Bounds {
        std::size_t portal = 1;
        std::size_t transfer = 1;
    };

    // `max_threads` bounds the portal lane; the transfer lane gets one thread. A bound of 0
    // counts as 1.
    explicit WorkerPool(std::size_t max_threads);
    explicit WorkerPool(Bounds bounds);
    // Waits for the running tasks; queued ones are dropped, and so is a task submitted while
    // the pool is being destroyed. The dropped tasks are destroyed outside the pool's lock,
    // before the wait, so their captures may call the pool (release an ExitGuard of it).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task, Lane lane = Lane::portal);

    // While paused, submitted tasks wait in the queue and no thread starts;
    // resume() lets them run. Start-up pauses the pool until the window has
    // drawn its first frame, so that the first requests (and the loading of
    // the HTTP library they need) do not compete with it.
    void pause();
    void resume();

    // Tasks queued or running, in all lanes.
    std::size_t pending() const;
    std::size_t thread_count() const;
    std::size_t thread_count(Lane lane) const;

    // Held by work that must finish before the process ends (a sign-out on its way to the
    // portal, an update's rollback).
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

    // Waits until no task is queued or running in any lane, as QThreadPool::waitForDone does,
    // but the pool stays open for more; false when `timeout` passed first. Tasks held in a
    // paused pool keep it busy.
    bool wait_idle(std::chrono::milliseconds timeout) const;
    // The same, and once idle gives the answer of `while_idle`, which runs under the pool's
    // lock, so that no task starts or ends meanwhile: it must not call the pool, and may take
    // only leaf locks (a StoreWriter's). Also false when `while_idle` answers false.
    bool wait_idle(std::chrono::milliseconds timeout,
                   const std::function<bool()>& while_idle) const;

private:
    static constexpr std::size_t kLanes = 2;

    struct LaneState {
        std::size_t max_threads = 1;
        std::condition_variable work_ready;
        std::deque<std::function<void()>> queue;
        std::size_t threads = 0;
        std::size_t idle = 0;
        std::size_t starting = 0;  // started, not yet waiting for work
        std::size_t running = 0;
    };

    void run(LaneState& lane);
    // Starts threads while the lane's queue is longer than the threads that
    // will take from it; called with the lock held.
    void start_threads_locked(LaneState& lane);
    std::size_t pending_locked() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::array<LaneState, kLanes> lanes_;
    std::size_t threads_ = 0;
    std::size_t exit_guards_ = 0;
    bool stopping_ = false;
    bool paused_ = false;
};

// The process's pool: 8 threads for portal requests, 4 for transfers. Never
// destroyed, so a task still running when main returns does not meet a dead
// pool.
WorkerPool& worker_pool();

}  // namespace vozor
