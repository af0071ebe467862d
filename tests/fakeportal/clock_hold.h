#pragma once

// A head held past a client's bound by the clock the client reads: the portal moves the clock
// as the request arrives and holds the reply, so the bound runs out by the clock, however long
// connecting took.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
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

// `reply` with its body in two pieces: the head and `first` once the client has read `clock`
// moved by `head_after` as the request arrived; `rest` once the client has read the clock four
// times more and then read it moved by `body_after`. The four reads let the client take the
// head in: reads under way when the head went out come first. Only for a request alone in
// flight on the clock.
inline Handler answered_in_two_moves(std::shared_ptr<ManualClock> clock,
                                     std::chrono::milliseconds head_after,
                                     std::chrono::milliseconds body_after, Reply reply,
                                     std::string first, std::string rest) {
    reply.pieces = {{.bytes = std::move(first)},
                    {.bytes = std::move(rest), .hold = [clock, body_after] {
                         clock->wait_reads(4);
                         clock->wait_read(clock->advance(body_after));
                     }}};
    return
        [clock = std::move(clock), head_after, reply = std::move(reply)](const RecordedRequest&) {
            clock->wait_read(clock->advance(head_after));
            return reply;
        };
}

}  // namespace vozor::fakeportal
