/*
 * Runs queued tasks on detached threads; each lane has its own queue, thread bound and wake-up
 * condition, all under one mutex. submit() appends a task and starts or wakes a thread, and run()
 * takes it, executes it unlocked and announces its end on changed_. The destructor, wait_idle()
 * and wait_exit_guards() wait on that same condition, each for its own count, so a change that can
 * bring one of those counts to zero has to notify it.
 */
#include "core/worker_pool.h"

#include <system_error>
#include <thread>
#include <utility>

namespace vozor {

WorkerPool::WorkerPool(std::size_t max_threads) : WorkerPool(Bounds{.portal = max_threads}) {}

WorkerPool::WorkerPool(Bounds bounds) {
    const std::array<std::size_t, kLanes> max = {bounds.portal, bounds.transfer};
    for (std::size_t i = 0; i < kLanes; ++i) {
        // With a bound of 0 the lane would never start a thread and its tasks would stay queued.
        lanes_[i].max_threads = max[i] == 0 ? 1 : max[i];
    }
}

WorkerPool::~WorkerPool() {
    std::array<std::deque<std::function<void()>>, kLanes> dropped;
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (std::size_t i = 0; i < kLanes; ++i) {
        dropped[i].swap(lanes_[i].queue);
        lanes_[i].work_ready.notify_all();
    }
    // Released unlocked: a capture may call the pool, as an exit guard's release does.
    lock.unlock();
    for (auto& queue : dropped) {
        queue.clear();
    }
    lock.lock();
    // Detached threads cannot be joined, so this count stands in for it: run() lowers it under the
    // mutex as its last step, after which the thread no longer needs the lanes.
    changed_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::submit(std::function<void()> task, Lane lane) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return;
    }
    LaneState& state = lanes_[static_cast<std::size_t>(lane)];
    state.queue.push_back(std::move(task));
    if (paused_) {
        return;
    }
    start_threads_locked(state);
    state.work_ready.notify_one();
}

void WorkerPool::start_threads_locked(LaneState& lane) {
    // An idle thread already woken may not have taken its task yet, so the
    // queue is compared with the idle count, not the idle count with zero.
    while (lane.queue.size() > lane.idle + lane.starting && lane.threads < lane.max_threads) {
        try {
            // The counts go up only after the thread exists, so a failed start leaves them right.
            // The new thread cannot lower `starting` too early, because run() first needs the
            // mutex held here.
            std::thread([this, &lane] { run(lane); }).detach();
            ++lane.threads;
            ++lane.starting;
            ++threads_;
        } catch (const std::system_error&) {
            // No new thread: the queue waits for the ones there are, or for
            // the next submit to try again.
            return;
        }
    }
}

void WorkerPool::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void WorkerPool::resume() {
    std::lock_guard lock(mutex_);
    if (!paused_) {
        return;
    }
    paused_ = false;
    // Submits during the pause started and woke no thread, so each lane catches up on its whole
    // queue here.
    for (LaneState& lane : lanes_) {
        start_threads_locked(lane);
        lane.work_ready.notify_all();
    }
}

void WorkerPool::run(LaneState& lane) {
    std::unique_lock lock(mutex_);
    --lane.starting;
    for (;;) {
        ++lane.idle;
        // Stopping is tested before the pause, so a paused pool can still be destroyed. A pause
        // holds back only the next task; one already running goes on to its end.
        lane.work_ready.wait(lock, [&] { return stopping_ || (!paused_ && !lane.queue.empty()); });
        --lane.idle;
        if (stopping_) {
            break;
        }
        std::function<void()> task = std::move(lane.queue.front());
        lane.queue.pop_front();
        ++lane.running;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // Ends this task only.
        }
        task = nullptr;  // its captures go before the task counts as done
        lock.lock();
        --lane.running;
        changed_.notify_all();
    }
    --lane.threads;
    --threads_;
    changed_.notify_all();
}

std::size_t WorkerPool::pending() const {
    std::lock_guard lock(mutex_);
    return pending_locked();
}

std::size_t WorkerPool::pending_locked() const {
    std::size_t count = 0;
    for (const LaneState& lane : lanes_) {
        // A task moves from the queue to `running` under one hold of the lock, so it is never
        // missed between the two.
        count += lane.queue.size() + lane.running;
    }
    return count;
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

std::size_t WorkerPool::thread_count(Lane lane) const {
    std::lock_guard lock(mutex_);
    return lanes_[static_cast<std::size_t>(lane)].threads;
}

WorkerPool::ExitGuard::ExitGuard(WorkerPool& pool) : pool_(&pool) {
    std::lock_guard lock(pool_->mutex_);
    ++pool_->exit_guards_;
}

WorkerPool::ExitGuard::~ExitGuard() {
    // A guard that was moved from holds no pool, so only the last holder lowers the count.
    if (pool_ == nullptr) {
        return;
    }
    // This takes the pool's mutex, so a guard must not be released by a thread that holds it. That
    // is why run() clears a finished task before it locks again.
    std::lock_guard lock(pool_->mutex_);
    --pool_->exit_guards_;
    pool_->changed_.notify_all();
}

bool WorkerPool::wait_exit_guards(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return exit_guards_ == 0; });
}

bool WorkerPool::wait_idle(std::chrono::milliseconds timeout) const {
    return wait_idle(timeout, {});
}

bool WorkerPool::wait_idle(std::chrono::milliseconds timeout,
                           const std::function<bool()>& while_idle) const {
    std::unique_lock lock(mutex_);
    // The whole count is tested at each wake-up, so tasks submitted during the wait are waited for
    // too, within the same timeout.
    if (!changed_.wait_for(lock, timeout, [this] { return pending_locked() == 0; })) {
        return false;
    }
    return !while_idle || while_idle();
}

WorkerPool& worker_pool() {
    static auto* const pool = new WorkerPool(WorkerPool::Bounds{.portal = 8, .transfer = 4});
    return *pool;
}

}  // namespace vozor
