/*
 * Keeps the NDI configuration and a one-second frame-counting window in one locked slot, and
 * builds the status JSON from it. Each function copies what it needs inside with_state and returns
 * before calling the sender's functions (sender_name, runtime_available), so the state lock is not
 * held while those run. When the lock is poisoned, the readers answer with their defaults (default
 * name, 30 fps, default config) and update_config answers the poisoned-lock text instead of a
 * status.
 */
#include "ndi/ndi_state.hpp"

#include <fmt/format.h>

#include "main/process_state.hpp"
#include "ndi/json_text.hpp"
#include "ndi/ndi_sender.hpp"
#include "platform/guarded_slot.hpp"
#include "platform/log.hpp"

namespace sivra::ndi {
namespace {
GuardedSlot<NdiState>& state_slot() {
    // A function-local static, so it is built on first use and its construction is thread-safe;
    // last_fps_time therefore starts when the state is first touched, not at program start.
    static GuardedSlot<NdiState> slot{NdiState{}};
    return slot;
}

// Read after the state lock is released: the sender's name and the runtime's availability
// take no lock of their own.
std::string status_json(const NdiConfig& config, std::uint32_t fps) {
    const auto source = sender_name();
    return fmt::format(
        R"({{"type":"status","ndiAvailable":{},"ndiActive":{},"config":{},"fps":{},"clients":{},"sourceName":{}}})",
        runtime_available() ? "true" : "false", NDI_ACTIVE.load(std::memory_order_relaxed) ? "true" : "false",
        to_json(config), fps, NDI_CLIENT_COUNT.load(std::memory_order_relaxed),
        source ? json_string(*source) : std::string("null"));
}
} // namespace

bool with_state(const std::function<void(NdiState&)>& fn) { return state_slot().with(fn); }

std::string get_status() {
    NdiConfig config;
    std::uint32_t fps = 0;
    // No holder can fail inside this lock; should it ever be poisoned, the defaults answer.
    with_state([&](NdiState& s) {
        config = s.config;
        fps = NDI_FPS.load(std::memory_order_relaxed);
    });
    return status_json(config, fps);
}

StatusOrError update_config(const NdiConfig& config) {
    const bool ok = with_state([&](NdiState& s) {
        s.config = config;
        log::info(kLogTarget, "[NDI] Config updated: {} @ {}x{} {}fps", config.name, config.width, config.height,
                  config.frameRate);
    });
    if (!ok) return {false, kPoisonedLock};
    // get_status takes the lock a second time, so the status answered may already include an
    // update made by another thread between the two locks.
    return {true, get_status()};
}

void count_frame(std::uint32_t width, std::uint32_t height, bool log) {
    count_frame_at(width, height, log, Clock::now());
}

void count_frame_at(std::uint32_t width, std::uint32_t height, bool log, Clock::time_point now) {
    with_state([&](NdiState& s) {
        s.frames_since_tick += 1; // unsigned: wraps at 2^32
        // The frame that closes the window is counted in it. Example: with last_fps_time at 10.0
        // s, 30 frames before 11.0 s each add one and return; a frame at 11.0 s makes 31,
        // publishes 31 and starts a new window at 11.0 s. A clock reading earlier than the window
        // start counts but never publishes.
        if (now < s.last_fps_time || now - s.last_fps_time < std::chrono::seconds(1)) return;
        const std::uint32_t published = s.frames_since_tick;
        NDI_FPS.store(published, std::memory_order_relaxed);
        s.frames_since_tick = 0;
        s.last_fps_time = now;
        if (log) log::info(kLogTarget, "[NDI] {}fps @ {}x{}", published, width, height);
    });
}

std::string configured_name() {
    std::string name = kDefaultSourceName;
    with_state([&](NdiState& s) { name = s.config.name; });
    return name;
}

std::uint32_t configured_frame_rate() {
    std::uint32_t rate = 30;
    with_state([&](NdiState& s) { rate = s.config.frameRate; });
    return rate;
}

} // namespace sivra::ndi
