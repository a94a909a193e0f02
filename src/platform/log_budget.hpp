#pragma once
// How much a peer may make us log: a burst of lines passes, then one line a second; the
// lines held back are counted and told in one summary line at most once a second.
// LogBudget has one owner (a client session on its strand); SharedLogBudget may be used
// from any thread and takes its own lock only to count.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace sivra::platform {

class LogBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogBudget(std::size_t burst = 10, Clock::duration refill = std::chrono::seconds(1))
        : burst_(burst), refill_(refill), tokens_(burst) {}

    // True when this line may be written; otherwise it is counted for the next summary.
    bool admit(Clock::time_point now = Clock::now()) {
        if (!started_) {
            started_ = true;
            refilled_at_ = last_summary_ = now;
        }
        while (tokens_ < burst_ && now - refilled_at_ >= refill_) {
            ++tokens_;
            refilled_at_ += refill_;
        }
        if (tokens_ == burst_) refilled_at_ = now;
        if (tokens_ > 0) {
            --tokens_;
            return true;
        }
        ++suppressed_;
        return false;
    }

    // How many lines were held back, once a second has passed since the last summary (at
    // once with `final`, as the owner ends); nothing when there is nothing to tell.
    std::optional<std::uint64_t> take_summary(Clock::time_point now = Clock::now(), bool final = false) {
        if (suppressed_ == 0 || (!final && now - last_summary_ < std::chrono::seconds(1))) return std::nullopt;
        const std::uint64_t n = suppressed_;
        suppressed_ = 0;
        last_summary_ = now;
        return n;
    }

private:
    std::size_t burst_;
    Clock::duration refill_;
    std::size_t tokens_;
    bool started_ = false;
    Clock::time_point refilled_at_{};
    Clock::time_point last_summary_{};
    std::uint64_t suppressed_ = 0;
};

class SharedLogBudget {
public:
    // `now` is the clock the budget reads; tests pass one of their own to step through time.
    using Now = std::function<LogBudget::Clock::time_point()>;

    explicit SharedLogBudget(std::size_t burst = 50, LogBudget::Clock::duration refill = std::chrono::milliseconds(50),
                             Now now = [] { return LogBudget::Clock::now(); })
        : budget_(burst, refill), now_(std::move(now)) {}

    // Whether to write the line, and the summary to write before it (if one is due).
    struct Decision {
        bool write;
        std::optional<std::uint64_t> held_back;
    };
    Decision admit() {
        std::lock_guard lock(mutex_);
        const auto now = now_();
        const bool write = budget_.admit(now);
        return {write, budget_.take_summary(now)};
    }

private:
    std::mutex mutex_;
    LogBudget budget_;
    Now now_;
};

} // namespace sivra::platform
