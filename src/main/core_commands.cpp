/*
 * Registers the commands answered by the core itself: constant answers, stop requests on shared
 * running flags, the beat sensitivity setting and a native capture status built from shared
 * counters.
 */
#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <thread>

#include "main/command_table.hpp"
#include "main/native_capture_status.hpp"
#include "main/process_state.hpp"
#include "platform/log.hpp"

namespace sivra::main {

std::string native_capture_status_json() {
    // Doubled braces print as literal braces. The three values are read separately with relaxed
    // order, so they need not match one instant; available is always true.
    return fmt::format(R"({{"running":{},"fps":{},"frameCount":{},"available":true}})",
                       NATIVE_CAPTURE_RUNNING.running_relaxed() ? "true" : "false",
                       NATIVE_CAPTURE_FPS.load(std::memory_order_relaxed),
                       NATIVE_CAPTURE_FRAME_COUNT.load(std::memory_order_relaxed));
}

void register_core_commands(CommandRegistry& r) {
    using K = CommandKind;
    auto constant_true = [](const CommandContext&) { return CommandAnswer::boolean(true); };
    r.add("is_system_audio_available", K::Sync, constant_true);
    r.add("is_native_capture_available_cmd", K::Sync, constant_true);

    r.add("stop_audio_capture", K::Sync, [](const CommandContext&) {
        AUDIO_CAPTURE_RUNNING.stop();
        log::info("tavrilume_sivra::audio", "Audio capture stop requested");
        return CommandAnswer::null();
    });
    r.add("stop_system_audio_capture", K::Sync, [](const CommandContext&) {
        SYSTEM_AUDIO_RUNNING.stop();
        log::info("tavrilume_sivra::screen_audio", "System audio capture stop requested");
        return CommandAnswer::null();
    });
    r.add("set_beat_sensitivity", K::Sync, [](const CommandContext& c) {
        // Out-of-range values are clamped, not refused: 7.2 is stored as 5.0 and -1 as 0.0.
        const float value = std::clamp(c.args.f32("sensitivity"), 0.0f, 5.0f);
        BEAT_SENSITIVITY.store(value, std::memory_order_relaxed);
        log::info("tavrilume_sivra::screen_audio", "[ScreenAudio] Beat sensitivity set to: {:.1f}", value);
        return CommandAnswer::null();
    });

    // Answers null without touching any state.
    r.add("stop_ndi_sender", K::Sync, [](const CommandContext&) { return CommandAnswer::null(); });
    // The arguments are decoded and discarded, so a malformed call gets its argument error and a
    // well-formed one always gets the fixed refusal.
    r.add("send_ndi_frame", K::Sync, [](const CommandContext& c) {
        (void)c.args.bytes("rgbaData");
        (void)c.args.u32("width");
        (void)c.args.u32("height");
        return CommandAnswer::error("Use WebSocket connection instead of IPC for frames");
    });

    r.add("stop_native_capture_cmd", K::Sync, [](const CommandContext&) {
        NATIVE_CAPTURE_RUNNING.stop();
        // Waits 100 ms on the calling thread before reading the status, so every answer is delayed
        // by at least that much.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return CommandAnswer::json(native_capture_status_json());
    });
    r.add("get_native_capture_status", K::Sync,
          [](const CommandContext&) { return CommandAnswer::json(native_capture_status_json()); });

    r.add("stop_osc_bridge", K::Sync, [](const CommandContext&) {
        OSC_BRIDGE_RUNNING.stop();
        // Answers a fixed text as soon as the flag is set.
        return CommandAnswer::string("OSC Bridge stop requested");
    });
    r.add("is_osc_bridge_running", K::Sync,
          [](const CommandContext&) { return CommandAnswer::boolean(OSC_BRIDGE_RUNNING.running()); });
}

} // namespace sivra::main
