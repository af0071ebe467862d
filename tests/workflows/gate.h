#pragma once

// Holds the requests of one fake-portal route until opened.

#include <condition_variable>
#include <mutex>

namespace vozor::testing {

class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_cv_.wait(lock, [&] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_cv_;
    bool open_ = false;
};

}  // namespace vozor::testing
