/*
 * Runs one native capture. It opens an X connection, picks the window by hint or by product word,
 * and starts a CaptureStream that fills a shared one-picture slot. On each interval it takes the
 * newest picture from that slot and sends it over NDI. The loop lasts while the run's token is
 * current, ends early with an error text if the stream thread fails, and publishes the number of
 * pictures sent each second.
 */
#include "window_capture/native_capture.hpp"

#include <chrono>
#include <memory>
#include <thread>

#include "main/process_state.hpp"
#include "ndi/ndi_sender.hpp"
#include "ndi/ndi_state.hpp"
#include "platform/log.hpp"
#include "window_capture/capture_stream.hpp"
#include "window_capture/window_choice.hpp"
#include "window_capture/x11_display.hpp"

namespace sivra::window_capture::x11 {
namespace {
std::optional<std::string> capture(const CaptureConfig& config, RunFlag::Token token) {
    log::info(kLogTarget, "[WindowCapture] Starting native capture @ {}x{} {}fps", config.width, config.height,
              config.frameRate);
    std::string error;
    auto display = DisplayConnection::open(error);
    // The connection opened here is used only to list windows; it stays open until capture
    // returns, while the stream opens its own.
    if (!display) return "Failed to get shareable content: " + error;
    const auto windows = display->list_windows();

    const WindowChoice choice = choose_window(windows, config.windowTitle);
    if (choice.rule == ChoiceRule::NotFound) {
        log::warn(kLogTarget, "[WindowCapture] Tavrilume window not found. Available windows:");
        for (const auto& w : windows)
            if (w.title && !w.title->empty()) log::info(kLogTarget, "  - '{}'", *w.title);
        return std::string("Tavrilume window not found");
    }
    const WindowEntry& chosen = windows[choice.index];
    if (choice.rule == ChoiceRule::ByHint)
        log::info(kLogTarget, "[WindowCapture] Found window by hint: '{}'", *chosen.title);
    else
        log::info(kLogTarget, "[WindowCapture] Found Tavrilume window: '{}'", *chosen.title);

    // The pace in nanoseconds: 60 fps gives 1/60 s, about 16666666 ns; the start command has
    // already refused a frameRate of 0.
    const std::chrono::duration<double> pause(1.0 / config.frameRate);
    const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(pause);
    auto slot = std::make_shared<CaptureFrameSlot>();
    CaptureStream stream(slot, {chosen.id, config.width, config.height, interval});
    if (auto failed = stream.start()) return "Failed to start capture: " + *failed;
    log::info(kLogTarget, "[WindowCapture] Native capture started");

    std::uint32_t sent = 0;
    // Without an NDI runtime every attempt fails the same way: try (and log) once per run.
    bool sender_failed = false;
    auto window_start = std::chrono::steady_clock::now();
    // Each pass sleeps one interval before it looks, so at most one picture is sent per pass, and
    // any picture not yet sent has already been replaced in the slot.
    while (NATIVE_CAPTURE_RUNNING.is_current(token)) {
        std::this_thread::sleep_for(interval);
        if (stream.failed()) {
            (void)stream.stop();
            return "Capture stream failed: " + stream.failure();
        }
        if (auto picture = slot->take()) {
            // The sender is set up lazily on the first picture while NDI is inactive; after one
            // failed attempt, this run does not try again.
            if (!NDI_ACTIVE.load(std::memory_order_relaxed) && !sender_failed)
                sender_failed = !ndi::init_sender(ndi::configured_name());
            ndi::send_video_frame(picture->bgra, picture->width, picture->height, config.frameRate);
            ndi::count_frame(picture->width, picture->height, false);
            sent += 1;
        }
        const auto now = std::chrono::steady_clock::now();
        // `sent` counts pictures since window_start; after at least a second it is published and
        // reset, so at 30 fps it reads at most about 30.
        if (now - window_start >= std::chrono::seconds(1)) {
            NATIVE_CAPTURE_FPS.store(sent, std::memory_order_relaxed);
            log::info(kLogTarget, "[WindowCapture] {}fps", sent);
            sent = 0;
            window_start = now;
        }
    }
    if (auto failed = stream.stop()) return "Failed to stop capture: " + *failed;
    log::info(kLogTarget, "[WindowCapture] Native capture stopped");
    return std::nullopt;
}
} // namespace

std::optional<std::string> run_native_capture(const CaptureConfig& config, RunFlag::Token token) {
    auto result = capture(config, token);
    if (result) log::error(kLogTarget, "[WindowCapture] Capture error: {}", *result);
    return result;
}

} // namespace sivra::window_capture::x11
