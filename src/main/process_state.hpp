#pragma once
// The process-wide run flags and counters. They live as long as the process; workers poll
// their flag, commands and the shutdown steps clear it. Slots with locks (the NDI state,
// the companion processes, the MIDI connections) belong to their own modules.
#include <atomic>
#include <cstdint>

#include "platform/run_flag.hpp"

namespace sivra {

inline RunFlag AUDIO_CAPTURE_RUNNING;
inline std::atomic<std::uint64_t> AUDIO_EMIT_COUNT{0};
inline RunFlag SYSTEM_AUDIO_RUNNING;
inline std::atomic<float> BEAT_SENSITIVITY{0.0f};
inline RunFlag NATIVE_CAPTURE_RUNNING;
inline std::atomic<std::uint32_t> NATIVE_CAPTURE_FPS{0};
inline std::atomic<std::uint32_t> NATIVE_CAPTURE_FRAME_COUNT{0};
inline std::atomic<std::uint32_t> NDI_FPS{0};
inline std::atomic<std::uint32_t> NDI_CLIENT_COUNT{0};
inline std::atomic<bool> NDI_ACTIVE{false};
inline RunFlag NDI_SERVER_RUNNING;
inline RunFlag OSC_BRIDGE_RUNNING;

} // namespace sivra
