/*
 * Serves the page's audio commands: listing input sources, starting a device capture, starting the
 * system-output capture, and asking for screen recording permission. Each start command first
 * stops the previous run of its RunFlag, waits briefly, then takes a fresh token. It hands that
 * token to a new thread, which runs the capture and gives the token back to the flag when the
 * capture returns. The commands answer at once; errors from inside the capture thread are only
 * logged.
 */
#include "audio/commands.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "audio/device_capture.hpp"
#include "audio/pulse_connection.hpp"
#include "main/process_state.hpp"
#include "platform/high_priority_thread.hpp"
#include "platform/log.hpp"
#include "platform/worker_guard.hpp"
#include "screen_audio/output_check.hpp"
#include "screen_audio/system_capture.hpp"

namespace sivra::audio {

namespace {

CommandAnswer list_audio_devices(const CommandContext&) {
    std::vector<PulseSourceInfo> sources;
    try {
        PulseConnection pulse("Tavrilume-Sivra");
        sources = pulse.sources();
    } catch (const PulseError& e) {
        log::error(kLogTarget, "Failed to enumerate audio devices: {}", e.what());
        return CommandAnswer::error(fmt::format("Failed to enumerate devices: {}", e.what()));
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& s : sources) list.push_back({{"id", s.description}, {"name", s.description}});
    log::info(kLogTarget, "Found {} audio input devices", list.size());
    return CommandAnswer::json(list.dump());
}

CommandAnswer start_audio_capture(const CommandContext& c) {
    std::string device_name = c.args.text("deviceName");
    // A still-running thread from an earlier call sees its token is no longer current and leaves
    // its loop; the 100 ms pause gives it time to close its stream.
    AUDIO_CAPTURE_RUNNING.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const RunFlag::Token token = AUDIO_CAPTURE_RUNNING.start();
    // Everything is captured by value because the thread outlives this command's context.
    platform::spawn_high_priority_thread("audio-capture", [app = c.app, device_name, token] {
        try {
            if (auto error = run_capture(app, device_name, token)) log::error(kLogTarget, "Audio capture error: {}", *error);
        } catch (const std::exception& e) {
            log::error(kLogTarget, "Audio capture error: {}", e.what());
        }
        // Reached whether run_capture returned an error, returned normally or threw, so the flag
        // is handed back for every ended run.
        AUDIO_CAPTURE_RUNNING.finish(token);
    });
    // The page gets null even when opening the device fails; that failure only reaches the log.
    return CommandAnswer::null();
}

CommandAnswer start_system_audio_capture(const CommandContext& c) {
    // Unlike the device capture, this stops and waits 500 ms only when an earlier run is still
    // marked running.
    if (SYSTEM_AUDIO_RUNNING.running()) {
        log::info(screen_audio::kLogTarget, "[ScreenAudio] Stopping previous capture...");
        SYSTEM_AUDIO_RUNNING.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const RunFlag::Token token = SYSTEM_AUDIO_RUNNING.start();
    try {
        // Constructing a std::thread can throw std::system_error, which is why the spawn sits
        // inside a try.
        std::thread([app = c.app, token] {
            platform::run_guarded("system-audio", [&] {
                try {
                    if (auto error = screen_audio::run_system_capture(app, token))
                        log::error(screen_audio::kLogTarget, "System audio capture error: {}", *error);
                } catch (const std::exception& e) {
                    log::error(screen_audio::kLogTarget, "System audio capture error: {}", e.what());
                }
            });
            SYSTEM_AUDIO_RUNNING.finish(token);
        }).detach();
    } catch (const std::system_error& e) {
        // No thread will ever clear the flag of this run.
        SYSTEM_AUDIO_RUNNING.finish(token);
        log::error(screen_audio::kLogTarget, "System audio capture error: the capture thread could not start: {}",
                   e.what());
        return CommandAnswer::error(fmt::format("Failed to start the system audio thread: {}", e.what()));
    }
    return CommandAnswer::null();
}

} // namespace

void register_commands(CommandRegistry& r) {
    r.add("list_audio_devices", CommandKind::Sync, list_audio_devices);
    r.add("start_audio_capture", CommandKind::Sync, start_audio_capture);
    r.add("start_system_audio_capture", CommandKind::Sync, start_system_audio_capture);
    // The outcome holds either a string, which is the error text, or a bool, which is the
    // permission answer.
    r.add("request_screen_recording_permission", CommandKind::Async,
          [](const CommandContext&) {
              const auto outcome = screen_audio::request_permission();
              if (const auto* no_server = std::get_if<std::string>(&outcome)) return CommandAnswer::error(*no_server);
              return CommandAnswer::boolean(std::get<bool>(outcome));
          });
}

} // namespace sivra::audio
