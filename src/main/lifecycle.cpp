/*
 * Runs the application's start-up and shutdown work. setup installs logging into a folder named
 * after the bundle, then spawns the CDJ bridge and logs how that went. on_window_event acts only
 * on the window labelled "main". When that window asks to close, it requests that every other
 * window close, clears the OSC, audio and native capture run flags, disconnects MIDI, waits
 * briefly and kills the bridges. When that window is destroyed, it kills the bridges again.
 */
#include "main/lifecycle.hpp"

#include <chrono>
#include <thread>

#include "bridge_spawner/bridge_spawner.hpp"
#include "main/process_state.hpp"
#include "midi/midi_connections.hpp"
#include "platform/log.hpp"

namespace sivra::main {

std::optional<std::string> setup(const AppContext& context, const AppHandlePtr&) {
    log::Config config;
    config.folder = log::default_folder(context.bundle_identifier);
    config.file_name = context.product_name + ".log";
    // A logging failure ends setup before the bridge is spawned, and the error goes back to the
    // caller.
    if (auto error = log::install(config)) return error;
    log::info(kLogTarget, "Tavrilume-Sivra starting up...");
    log::info(kLogTarget, "[Startup] Starting CDJ Bridge...");
    // A failed spawn only logs a warning; setup still returns no error.
    auto started = bridge_spawner::spawn_cdj_bridge();
    if (started.ok)
        log::info(kLogTarget, "[Startup] {}", started.text);
    else
        log::warn(kLogTarget, "[Startup] CDJ Bridge: {}", started.text);
    log::info(kLogTarget, "[Startup] OSC Bridge available (user-enabled via settings)");
    return std::nullopt;
}

void on_window_event(AppHandle& app, const std::string& label, WindowEvent event) {
    // Events of any other window are ignored, so closing a secondary window runs none of the
    // shutdown steps.
    if (label != "main") return;
    if (event == WindowEvent::Destroyed) {
        // This runs even if no close request came first; after a close request the bridges are
        // killed a second time.
        bridge_spawner::kill_all_bridges();
        return;
    }
    if (event != WindowEvent::CloseRequested) return;

    log::info(kLogTarget, "[Shutdown] Close requested, cleaning up...");
    for (const auto& other : app.window_labels()) {
        if (other == label) continue;
        log::info(kLogTarget, "[Shutdown] Closing window: {}", other);
        (void)app.request_close(other);
    }
    log::info(kLogTarget, "[Shutdown] Stopping OSC bridge...");
    OSC_BRIDGE_RUNNING.stop();
    log::info(kLogTarget, "[Shutdown] Stopping MIDI...");
    (void)midi::disconnect_all();
    log::info(kLogTarget, "[Shutdown] Stopping audio capture...");
    SYSTEM_AUDIO_RUNNING.stop();
    log::info("tavrilume_sivra::screen_audio", "System audio capture stop requested");
    AUDIO_CAPTURE_RUNNING.stop();
    log::info("tavrilume_sivra::audio", "Audio capture stop requested");
    log::info(kLogTarget, "[Shutdown] Stopping native capture...");
    NATIVE_CAPTURE_RUNNING.stop();
    // Gives workers that poll the cleared flags 100 ms to see them before the bridges are killed;
    // nothing waits for them to actually stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log::info(kLogTarget, "[Shutdown] Stopping NDI...");
    log::info(kLogTarget, "[Shutdown] Killing bridges...");
    bridge_spawner::kill_all_bridges();
    log::info(kLogTarget, "[Shutdown] Cleanup complete, exiting...");
}

} // namespace sivra::main
