#pragma once
// NDI_STATE: the NDI settings and the frame-counting window behind one lock, created on
// first use. It is never held together with the sender slot: every operation copies what
// it needs and lets go before the other lock is taken.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ndi/ndi_config.hpp"

namespace sivra::ndi {

inline constexpr const char* kLogTarget = "tavrilume_sivra::ndi";

using Clock = std::chrono::steady_clock;

struct NdiState {
    NdiConfig config;
    Clock::time_point last_fps_time = Clock::now();
    std::uint32_t frames_since_tick = 0;
};

// Runs fn(NdiState&) under the lock; false when the lock is poisoned (fn did not run).
bool with_state(const std::function<void(NdiState&)>& fn);

// NdiStatus as compact JSON: type, ndiAvailable (the runtime could be loaded), ndiActive, config,
// fps, clients, sourceName (the name receivers see: the sender's, null before it exists).
std::string get_status();

// Replaces the whole configuration and answers the new status, or the poisoned-lock text.
struct StatusOrError {
    bool ok;
    std::string text; // the status JSON when ok, the error otherwise
};
StatusOrError update_config(const NdiConfig& config);

// Counts one delivered frame; publishes NDI_FPS when a window of at least one second closes.
void count_frame(std::uint32_t width, std::uint32_t height, bool log);
void count_frame_at(std::uint32_t width, std::uint32_t height, bool log, Clock::time_point now);

// The configured name, or the default name when the lock is poisoned.
std::string configured_name();
// The configured frame rate, or 30 when the lock is poisoned.
std::uint32_t configured_frame_rate();

} // namespace sivra::ndi
