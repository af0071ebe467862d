#pragma once

// The one writer of a settings store. Writes run on a thread of the writer's own, one at a
// time, in the order they were queued; queue() only appends. A caller that changes a shared
// record queues the write of its copy before it releases the record's lock, so the store
// follows the changes in their order while no lock is held across the disk or the store's
// file lock.
//
// The writer's mutex is a leaf lock: it is held only around the queue, never across a write
// and never while another lock is taken, so it may be taken under any other lock. queue()
// never waits; flush() waits for the writes, which may need the locks its caller holds.

#include <chrono>
#include <functional>
#include <memory>

namespace vozor {

class StoreWriter {
public:
    StoreWriter();
    // Never waits: what is queued still runs on the writer's thread, which ends after it, or
    // with the process when a write waits for another process's lock.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Any thread, also a write itself. A write that throws ends only itself.
    void queue(std::function<void()> write);

    // Waits until nothing is queued or running, writes queued by a write included; false when
    // `timeout` passed first (a write waiting for another process's lock, a stalled disk).
    bool flush(std::chrono::milliseconds timeout) const;

    struct Queue;

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace vozor
