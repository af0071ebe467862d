#include "core/store_writer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace vozor {

// Shared with the thread, which may outlive the writer by the write it runs: the last
// reference to the writer can sit in a queued write.
struct StoreWriter::Queue {
    std::mutex mutex;  // never held across a write
    std::condition_variable changed;
    std::deque<std::function<void()>> writes;
    std::uint64_t queued = 0;
    std::uint64_t done = 0;
    bool stopping = false;
    std::thread thread;

    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return stopping || !writes.empty(); });
            if (writes.empty()) {
                return;
            }
            std::function<void()> write = std::move(writes.front());
            writes.pop_front();
            lock.unlock();
            try {
                write();
            } catch (...) {
            }
            write = nullptr;
            lock.lock();
            ++done;
            changed.notify_all();
        }
    }
};

StoreWriter::StoreWriter() : queue_(std::make_shared<Queue>()) {}

StoreWriter::~StoreWriter() {
    std::thread thread;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        queue_->changed.notify_all();
        thread = std::move(queue_->thread);
    }
    if (thread.joinable()) {
        thread.detach();  // the queue goes with the thread's own reference
    }
}

void StoreWriter::queue(std::function<void()> write) {
    std::lock_guard lock(queue_->mutex);
    queue_->writes.push_back(std::move(write));
    ++queue_->queued;
    if (!queue_->thread.joinable()) {
        queue_->thread = std::thread([queue = queue_] { queue->run(); });
    }
    queue_->changed.notify_all();
}

bool StoreWriter::flush(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(queue_->mutex);
    return queue_->changed.wait_for(lock, timeout, [&] { return queue_->done == queue_->queued; });
}

}  // namespace vozor
