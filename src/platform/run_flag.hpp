#pragma once
// A worker's run flag with a token per run. Starting a run gives it a fresh token; the
// worker keeps going while its own token is current, and when it ends it clears the flag
// only if no newer run has started since. An old worker can therefore never run beside a
// new one, nor stop it.
#include <atomic>
#include <cstdint>
#include <optional>

namespace sivra {

class RunFlag {
public:
    using Token = std::uint64_t;

    // Begins a new run (ending any current one) and returns its token.
    Token start() {
        std::uint64_t s = state_.load();
        std::uint64_t next;
        do {
            next = (((s >> 1) + 1) << 1) | 1;
        } while (!state_.compare_exchange_weak(s, next));
        return next;
    }

    // Begins a new run only when none is running: one compare-and-swap, so two callers
    // racing for the flag cannot both win.
    std::optional<Token> try_start() {
        std::uint64_t s = state_.load();
        for (;;) {
            if (s & 1) return std::nullopt;
            const std::uint64_t next = (((s >> 1) + 1) << 1) | 1;
            if (state_.compare_exchange_weak(s, next)) return next;
        }
    }

    // Asks the current run, if any, to stop.
    void stop() { state_.fetch_and(~std::uint64_t{1}); }

    bool running() const { return (state_.load() & 1) != 0; }
    bool running_relaxed() const { return (state_.load(std::memory_order_relaxed) & 1) != 0; }

    // True while the run that owns `token` should keep going.
    bool is_current(Token token) const { return state_.load() == token; }

    // Called by a worker as it ends: clears the flag if its run is still the current one.
    void finish(Token token) {
        std::uint64_t expected = token;
        state_.compare_exchange_strong(expected, token & ~std::uint64_t{1});
    }

private:
    std::atomic<std::uint64_t> state_{0}; // (generation << 1) | running
};

} // namespace sivra
