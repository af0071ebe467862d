#pragma once

// A head held past a client's bound by the clock the client reads: the portal moves the clock
// as the request arrives and holds the reply, so the bound runs out by the clock, however long
// connecting took.

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "fake_portal.h"
#include "manual_clock.h"

namespace vozor::fakeportal {

// A reader of `clock` that keeps it alive, for a client that outlives the test's locals.
inline std::function<ManualClock::time_point()> reader_of(std::shared_ptr<ManualClock> clock) {
    return [clock = std::move(clock)] { return clock->now(); };
}

// Moves `clock` by `by` as each request arrives, then holds `reply` until the portal stops.
inline Handler held_after_moving(std::shared_ptr<ManualClock> clock, std::chrono::milliseconds by,
                                 Reply reply) {
    reply.delay = Reply::kUntilStopped;
    return [clock = std::move(clock), by, reply = std::move(reply)](const RecordedRequest&) {
        clock->advance(by);
        return reply;
    };
}

// Moves `clock` by `by` as each request arrives and answers `reply` once the client has read
// the moved clock: a client bound to less than `by` gives up at that read, one that is not
// gets the answer. Only for a request alone in flight on the clock: another request's read
// would release it too.
inline Handler answered_after_moving(std::shared_ptr<ManualClock> clock,
                                     std::chrono::milliseconds by, Reply reply) {
    return [clock = std::move(clock), by, reply = std::move(reply)](const RecordedRequest&) {
        clock->wait_read(clock->advance(by));
        return reply;
    };
}

}  // namespace vozor::fakeportal
