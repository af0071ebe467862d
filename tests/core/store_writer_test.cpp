#include "core/store_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "support/temp_home.h"

namespace vozor {
namespace {

using namespace std::chrono_literals;

TEST(StoreWriter, RunsWritesInQueueOrderOffTheCallersThread) {
    StoreWriter writer;
    std::vector<int> order;
    std::thread::id ran_on;
    const std::thread::id caller = std::this_thread::get_id();
    // The first write waits until all are queued, so the one that write 2 queues comes last.
    std::promise<void> all_queued;
    std::shared_future<void> queued = all_queued.get_future().share();
    for (int i = 0; i < 5; ++i) {
        writer.queue([&, i] {
            if (i == 0) {
                queued.wait();
            }
            order.push_back(i);
            ran_on = std::this_thread::get_id();
            if (i == 2) {
                // A write may queue another: it runs after those queued before it.
                writer.queue([&] { order.push_back(5); });
            }
        });
    }
    writer.queue([] { throw std::runtime_error("disk"); });  // ends only itself
    all_queued.set_value();
    // One flush waits for the write queued by a write too.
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

// Another process holds the store's lock while a sign-out waits to be stored: quitting (a
// bounded flush, then the writer's end) returns all the same, and the write still lands once
// the lock goes. A writer that joined its thread would keep the destruction waiting here.
TEST(StoreWriter, EndsWithoutWaitingForAWriteHeldByAnotherProcess) {
    vozor::test::TempHome home;
    SettingsStore store{std::make_shared<platform::Registry>(home.root() / "store"), nullptr};
    ASSERT_TRUE(store.registry->set_values(platform::kSessionKey,
                                           {{"AccessToken", platform::TextValue{"token"}}}));
    const int held = ::open(store.registry->lock_file().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::promise<bool> stored;
    queue_signed_out_session(store, [&](bool ok) { stored.set_value(ok); });
    EXPECT_FALSE(store.writer->flush(0ms));
    auto quit = std::async(std::launch::async, [writer = std::move(store.writer)]() mutable {
        writer->flush(10ms);
        writer.reset();
    });
    const bool returned = quit.wait_for(30s) == std::future_status::ready;
    ::close(held);
    EXPECT_TRUE(returned);
    quit.wait();
    EXPECT_TRUE(stored.get_future().get());
    EXPECT_EQ(load_session(store), AuthSession{});
}

}  // namespace
}  // namespace vozor
