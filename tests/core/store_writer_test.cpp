#include "core/store_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vozor {
namespace {

using namespace std::chrono_literals;

TEST(StoreWriter, RunsWritesInQueueOrderOffTheCallersThread) {
    StoreWriter writer;
    std::vector<int> order;
    std::thread::id ran_on;
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i) {
        writer.queue([&, i] {
            order.push_back(i);
            ran_on = std::this_thread::get_id();
            if (i == 2) {
                // A write may queue another: it runs after those queued before it.
                writer.queue([&] { order.push_back(5); });
            }
        });
    }
    writer.queue([] { throw std::runtime_error("disk"); });  // ends only itself
    ASSERT_TRUE(writer.flush(30s));
    // The write queued by a write may come after the first flush's share: by now it is queued.
    ASSERT_TRUE(writer.flush(30s));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_NE(ran_on, caller);
}

// A write that cannot go on (another process holds the store's lock) keeps the queue, and a
// flush gives up when its time is up; the later writes follow once it ends.
TEST(StoreWriter, FlushIsBoundedWhileAWriteIsHeld) {
    StoreWriter writer;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    writer.queue([&] {
        entered.set_value();
        released.wait();
    });
    bool later = false;
    writer.queue([&] { later = true; });
    entered.get_future().wait();
    EXPECT_FALSE(writer.flush(0ms));
    release.set_value();
    ASSERT_TRUE(writer.flush(30s));
    EXPECT_TRUE(later);
}

// The last reference to a writer may sit in one of its own writes.
TEST(StoreWriter, EndsWhenItsLastReferenceGoesWithAWrite) {
    struct Signal {
        std::promise<void> gone;
        ~Signal() { gone.set_value(); }
    };
    auto signal = std::make_unique<Signal>();
    std::future<void> gone = signal->gone.get_future();
    auto writer = std::make_shared<StoreWriter>();
    bool ran = false;
    writer->queue(
        [&ran, keep = writer, signal = std::shared_ptr<Signal>(std::move(signal))] { ran = true; });
    writer.reset();
    gone.wait();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vozor
