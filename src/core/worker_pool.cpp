#include "core/worker_pool.h"

#include <system_error>
#include <thread>
#include <utility>

namespace vozor {

WorkerPool::WorkerPool(std::size_t max_threads)
    : max_threads_(max_threads == 0 ? 1 : max_threads) {}

WorkerPool::~WorkerPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    queue_.clear();
    work_ready_.notify_all();
    changed_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::submit(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return;
    }
    queue_.push_back(std::move(task));
    if (paused_) {
        return;
    }
    start_threads_locked();
    work_ready_.notify_one();
}

void WorkerPool::start_threads_locked() {
    // An idle thread already woken may not have taken its task yet, so the
    // queue is compared with the idle count, not the idle count with zero.
    while (queue_.size() > idle_ + starting_ && threads_ < max_threads_) {
        try {
            std::thread([this] { run(); }).detach();
            ++threads_;
            ++starting_;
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
    start_threads_locked();
    work_ready_.notify_all();
}

void WorkerPool::run() {
    std::unique_lock lock(mutex_);
    --starting_;
    for (;;) {
        ++idle_;
        work_ready_.wait(lock, [this] { return stopping_ || (!paused_ && !queue_.empty()); });
        --idle_;
        if (stopping_) {
            break;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // Ends this task only.
        }
        task = nullptr;  // its captures go before the task counts as done
        lock.lock();
        --running_;
        changed_.notify_all();
    }
    --threads_;
    changed_.notify_all();
}

std::size_t WorkerPool::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + running_;
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

bool WorkerPool::wait_idle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return queue_.empty() && running_ == 0; });
}

WorkerPool::ExitGuard::ExitGuard(WorkerPool& pool) : pool_(&pool) {
    std::lock_guard lock(pool_->mutex_);
    ++pool_->exit_guards_;
}

WorkerPool::ExitGuard::~ExitGuard() {
    if (pool_ == nullptr) {
        return;
    }
    std::lock_guard lock(pool_->mutex_);
    --pool_->exit_guards_;
    pool_->changed_.notify_all();
}

bool WorkerPool::wait_exit_guards(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return exit_guards_ == 0; });
}

WorkerPool& worker_pool() {
    static auto* const pool = new WorkerPool(8);
    return *pool;
}

}  // namespace vozor
