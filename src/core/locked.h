#pragma once

// A value with the mutex that guards it, for the records shared between the UI thread and
// the workers. Hold the mutex for every read and write of `value`, and no mutex across I/O
// (a file, the store's lock, a request). Two are held together only in this order: the
// settings, then the session, then the store writer's queue (settings.h); every other one
// alone. A locked section changes `value` only once its step has succeeded, so a step that
// fails leaves the value as it was and later lockers go on with it; no exception leaves a
// locked section.

#include <memory>
#include <mutex>
#include <utility>

namespace vozor {

template <class T>
struct Locked {
    Locked() = default;
    explicit Locked(T initial) : value(std::move(initial)) {}

    mutable std::mutex mutex;
    T value;
};

// Shared by reference count; the last handle frees it.
template <class T>
using Shared = std::shared_ptr<Locked<T>>;

template <class T>
Shared<T> make_shared_locked(T initial) {
    return std::make_shared<Locked<T>>(std::move(initial));
}

// A copy of the guarded value, taken under its lock.
template <class T>
T snapshot(const Locked<T>& locked) {
    std::lock_guard lock(locked.mutex);
    return locked.value;
}

}  // namespace vozor
