#pragma once

// Answers held past a client's bound by the clock the client reads: the portal moves the clock
// while the client waits and wakes the client to look at it, so the bound runs out by the
// clock, however long connecting took, and no hold waits for the client's own look once a
// second.

#include <chrono>
#include <cstdint>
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

// From a handler: moves `clock` by `by` once the client has looked at it since the whole
// request arrived (by then it has taken in that its upload's body is sent), and wakes the
// client to look at the moved clock. Returns the new time.
// Wakes the client and waits for its next read of `clock`, `rounds` times: from a hold after the
// head, reads under way as the head went out come first, and one that follows a wake sent after
// the head follows the head's.
inline void wake_until_read(ManualClock& clock, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        const std::uint64_t mark = clock.reads();
        wake_client();
        clock.wait_reads_past(mark, 1);
    }
}

inline ManualClock::time_point move_and_wake(ManualClock& clock, std::chrono::milliseconds by) {
    const std::uint64_t mark = clock.reads();
    wake_client();
    clock.wait_reads_past(mark, 1);
    const ManualClock::time_point at = clock.advance(by);
    wake_client();
    return at;
}

// Moves `clock` by `by` as each request arrives and wakes the client, then holds `reply` until
// the portal stops.
inline Handler held_after_moving(std::shared_ptr<ManualClock> clock, std::chrono::milliseconds by,
                                 Reply reply) {
    reply.delay = Reply::kUntilStopped;
    return [clock = std::move(clock), by, reply = std::move(reply)](const RecordedRequest&) {
        clock->advance(by);
        wake_client();
        return reply;
    };
}

// Moves `clock` by `by` as each request arrives (move_and_wake) and answers `reply` once the
// client has read the moved clock: a client bound to less than `by` gives up at that read, one
// that is not gets the answer. Only for a request alone in flight on the clock: another
// request's read would release it too.
inline Handler answered_after_moving(std::shared_ptr<ManualClock> clock,
                                     std::chrono::milliseconds by, Reply reply) {
    return [clock = std::move(clock), by, reply = std::move(reply)](const RecordedRequest&) {
        clock->wait_read(move_and_wake(*clock, by));
        return reply;
    };
}

// `reply` with its body `first` then `rest`: the head and `first` once the client has read
// `clock` moved by `head_after` as the request arrived (at once when zero); `rest` once the
// client has taken the head in (it read the clock twice since, each time woken) and then read
// the clock moved by `body_after`. Either text may be empty; with `rest` empty the answer is
// whole with its head and nothing more is held. Only for a request alone in flight on the
// clock.
inline Handler answered_in_two_moves(std::shared_ptr<ManualClock> clock,
                                     std::chrono::milliseconds head_after,
                                     std::chrono::milliseconds body_after, Reply reply,
                                     std::string first, std::string rest) {
    return [clock = std::move(clock), head_after, body_after, reply = std::move(reply),
            first = std::move(first), rest = std::move(rest)](const RecordedRequest&) {
        if (head_after.count() > 0) {
            clock->wait_read(move_and_wake(*clock, head_after));
        }
        Reply answer = reply;
        answer.pieces = {{.bytes = first}, {.bytes = rest, .hold = [clock, body_after] {
                                                wake_until_read(*clock, 3);
                                                clock->wait_read(move_and_wake(*clock, body_after));
                                            }}};
        return answer;
    };
}

}  // namespace vozor::fakeportal
