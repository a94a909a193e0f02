#pragma once
// A process-wide slot behind its own mutex. A holder that throws while it has the slot
// leaves it "poisoned": later users are told so instead of reading a half-changed value.
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace sivra {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class GuardedSlot {
public:
    GuardedSlot() = default;
    explicit GuardedSlot(T initial) : value_(std::move(initial)) {}

    // Runs fn(T&) under the lock. Returns false (and does not run fn) when the slot is
    // poisoned. If fn throws, the slot becomes poisoned and the exception propagates.
    template <class F>
    bool with(F&& fn) {
        std::lock_guard lock(mutex_);
        if (poisoned_) return false;
        try {
            fn(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
        return true;
    }

    bool poisoned() const {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

} // namespace sivra
