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

// `reply` with its body `first` then `rest` (two bytes or more each): the head and `first` once
// the client has read `clock` moved by `head_after` as the request arrived (at once when zero);
// `rest` once the client has read the clock four times after the head went out, which lets it
// take the head in (reads under way then come first), and then read it moved by `body_after`.
// The last byte of `first` and all of `rest` but its last byte go on their own, to make the
// client read the clock at once. Only for a request alone in flight on the clock.
inline Handler answered_in_two_moves(std::shared_ptr<ManualClock> clock,
                                     std::chrono::milliseconds head_after,
                                     std::chrono::milliseconds body_after, Reply reply,
                                     std::string first, std::string rest) {
    return [clock = std::move(clock), head_after, body_after, reply = std::move(reply),
            first = std::move(first), rest = std::move(rest)](const RecordedRequest&) {
        if (head_after.count() > 0) {
            clock->wait_read(move_and_wake(*clock, head_after));
        }
        // Shared by the holds of this one answer, which run in turn on the portal's thread.
        auto head_sent = std::make_shared<std::uint64_t>(0);
        auto moved = std::make_shared<ManualClock::time_point>();
        Reply answer = reply;
        answer.pieces = {{.bytes = first.substr(0, first.size() - 1)},
                         {.bytes = first.substr(first.size() - 1),
                          .hold = [clock, head_sent] { *head_sent = clock->reads(); }},
                         {.bytes = rest.substr(0, rest.size() - 1),
                          .hold =
                              [clock, head_sent, moved, body_after] {
                                  clock->wait_reads_past(*head_sent, 4);
                                  *moved = clock->advance(body_after);
                              }},
                         {.bytes = rest.substr(rest.size() - 1),
                          .hold = [clock, moved] { clock->wait_read(*moved); }}};
        return answer;
    };
}

}  // namespace vozor::fakeportal
