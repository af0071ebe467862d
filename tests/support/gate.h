#pragma once

// Holding work until the test lets it go: a task, a write or a portal handler waits on the
// gate until open() (at the latest when the gate goes). What a gate hands out to wait on
// (`hold`) keeps its state, so it may outlive the gate.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace vozor::test {

class Gate {
public:
    Gate() = default;
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // Waits until the gate is open.
    void wait() const { state_->wait(); }

    void open() { state_->open(); }

    // A fake-portal handler (or any call of one argument) that waits for the gate, then
    // answers `reply`. A held request is recorded by the portal as soon as it arrives.
    template <class Reply>
    auto hold(Reply reply) const {
        return [state = state_, reply = std::move(reply)](const auto& /*request*/) {
            state->wait();
            return reply;
        };
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool is_open = false;

        void wait() {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return is_open; });
        }
        void open() {
            {
                std::lock_guard lock(mutex);
                is_open = true;
            }
            changed.notify_all();
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vozor::test
