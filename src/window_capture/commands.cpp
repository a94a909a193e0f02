/*
 * Registers the synchronous command that checks a capture config, claims the single capture run,
 * starts its thread and answers with the capture status.
 */
#include "window_capture/commands.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "main/native_capture_status.hpp"
#include "main/process_state.hpp"
#include "platform/worker_guard.hpp"
#include "window_capture/capture_config.hpp"
#include "window_capture/native_capture.hpp"

namespace sivra::window_capture {

void register_commands(CommandRegistry& r) {
    r.add("start_native_capture_cmd", CommandKind::Sync, [](const CommandContext& c) {
        const CaptureConfig config = decode_capture_config(c.args, "config");
        // The loop sleeps 1 / frameRate between passes: a rate of 0 has no pace to run at.
        if (config.frameRate == 0) return CommandAnswer::error("Capture frame rate must be at least 1");
        // Sizes are held to 1x1 through 7680x4320 here, well inside the frame limits that the
        // stream itself checks.
        if (config.width == 0 || config.height == 0 || config.width > kMaxCaptureWidth ||
            config.height > kMaxCaptureHeight)
            return CommandAnswer::error(fmt::format("Capture size {}x{} is outside 1x1 to {}x{}", config.width,
                                                    config.height, kMaxCaptureWidth, kMaxCaptureHeight));
        // Only one run can hold the flag at a time; the token names this run, so its thread can
        // later release just its own claim.
        const auto token = NATIVE_CAPTURE_RUNNING.try_start();
        if (!token) return CommandAnswer::error("Capture already running");
        NATIVE_CAPTURE_FRAME_COUNT.store(0);
        try {
            std::thread([config, run = *token] {
                platform::run_guarded("native-capture", [&] { (void)x11::run_native_capture(config, run); });
                // Only this run's flag: a newer run started meanwhile keeps going.
                NATIVE_CAPTURE_RUNNING.finish(run);
            }).detach();
        } catch (const std::system_error& e) {
            // Without this release, a thread that never started would leave the flag held, and
            // every later start would be refused.
            NATIVE_CAPTURE_RUNNING.finish(*token);
            return CommandAnswer::error(fmt::format("Failed to start the capture thread: {}", e.what()));
        }
        // The status is read 100 ms after the thread starts; the answer does not wait for the
        // capture to be running.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return CommandAnswer::json(main::native_capture_status_json());
    });
}

} // namespace sivra::window_capture
