#pragma once

// A monotonic clock that moves only when a test moves it, for the deadlines of a client under
// test. Every member is safe from any thread; the waits let the portal's thread hold a reply
// until the client has looked at the clock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vozor::fakeportal {

class ManualClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // One read, as the code under test makes it.
    time_point now() {
        std::lock_guard guard(mutex_);
        ++reads_;
        last_read_ = now_;
        read_cv_.notify_all();
        return now_;
    }

    // Returns the new time.
    time_point advance(std::chrono::milliseconds by) {
        std::lock_guard guard(mutex_);
        now_ += by;
        return now_;
    }

    // Until a read returns `at` or later; false when the waits were ended first.
    bool wait_read(time_point at) {
        std::unique_lock lock(mutex_);
        read_cv_.wait(lock, [&] { return ended_ || (reads_ > 0 && last_read_ >= at); });
        return !ended_;
    }

    // Ends every wait, now and later: for a hold that moves the clock until the client stops
    // reading it.
    void end_waits() {
        std::lock_guard guard(mutex_);
        ended_ = true;
        read_cv_.notify_all();
    }

    // Until the clock is read `count` more times.
    void wait_reads(std::uint64_t count) { wait_reads_past(reads(), count); }

    // The reads so far, for wait_reads_past.
    std::uint64_t reads() {
        std::lock_guard guard(mutex_);
        return reads_;
    }

    // Until the clock has been read `count` times more than `mark` (a count of reads()).
    void wait_reads_past(std::uint64_t mark, std::uint64_t count) {
        std::unique_lock lock(mutex_);
        read_cv_.wait(lock, [&] { return ended_ || reads_ >= mark + count; });
    }

    // Reads this clock; the clock outlives every call.
    std::function<time_point()> reader() {
        return [this] { return now(); };
    }

private:
    std::mutex mutex_;
    std::condition_variable read_cv_;
    time_point now_{std::chrono::hours(1)};
    time_point last_read_;
    std::uint64_t reads_ = 0;
    bool ended_ = false;
};

}  // namespace vozor::fakeportal
