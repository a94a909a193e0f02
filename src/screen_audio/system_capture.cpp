/*
 * Runs the system-audio capture thread: open_monitor connects to the PulseAudio server and starts
 * a stereo float capture of the default output's monitor into one heap-allocated sample ring, and
 * a loop then wakes every 16 ms, drains the ring into a sliding analysis and emits each result as
 * audio-levels to all windows. A failed or stalled stream is closed and handed to the shared
 * recovery, whose reopen callback runs open_monitor again into the same ring and replaces
 * `opened`. The loop ends when SYSTEM_AUDIO_RUNNING no longer holds this run's token or recovery
 * gives up; an error is returned only when the first open fails.
 */
#include "screen_audio/system_capture.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "audio/capture_recovery.hpp"
#include "audio/levels_payload.hpp"
#include "audio/open_capture.hpp"
#include "audio/pulse_capture_stream.hpp"
#include "audio/pulse_connection.hpp"
#include "audio/sliding_analysis.hpp"
#include "audio/stall_watch.hpp"
#include "main/process_state.hpp"
#include "platform/log.hpp"
#include "screen_audio/output_check.hpp"

namespace sivra::screen_audio {

namespace {
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
constexpr int kEmptyCyclesWarning = 60;

std::string render_first(const audio::DeliveryNote& note) {
    std::string out = "[";
    // Joins the first `note.shown` samples with commas: shown 3 gives "[a, b, c]" and shown 0
    // gives "[]".
    for (std::uint32_t i = 0; i < note.shown; ++i) out += fmt::format("{}{}", i ? ", " : "", note.first[i]);
    return out + "]";
}

// Connects and opens the default output's monitor into `ring`; the error text when it cannot.
std::variant<audio::OpenCapture, std::string> open_monitor(audio::SampleRing& ring) {
    audio::OpenCapture o;
    std::size_t outputs = 0;
    try {
        o.pulse = std::make_unique<audio::PulseConnection>("Tavrilume-Sivra");
        // Sinks are counted first, so a server with no outputs gets the kNoOutput text instead of
        // a stream error.
        outputs = o.pulse->sink_count();
    } catch (const audio::PulseError& e) {
        return fmt::format("Failed to get shareable content: {}. Please make sure a PulseAudio (or PipeWire) sound "
                           "server is running for this user.",
                           e.what());
    }
    if (outputs == 0) return std::string(kNoOutput);
    try {
        o.stream = std::make_unique<audio::PulseCaptureStream>(*o.pulse, kDefaultMonitor,
                                                               audio::CaptureFormat{2, true}, ring);
    } catch (const audio::PulseError& e) {
        std::string what = e.what();
        // Strips a leading "build: " (7 characters) from the stream's error, so "build: no such
        // entity" becomes "no such entity"; rfind at position 0 matches only at the start.
        if (what.rfind("build: ", 0) == 0) what = what.substr(7);
        return fmt::format("Failed to start capture: {}", what);
    }
    return o;
}
} // namespace

std::optional<std::string> run_system_capture(const AppHandlePtr& app, RunFlag::Token token) {
    log::info(kLogTarget, "Starting system audio capture via PulseAudio (monitor of the default output)...");

    // The ring lives on the heap and outlives every stream, because the recovery lambda reopens
    // into this same ring. It is declared before `opened`, so it is destroyed after it.
    auto ring = std::make_unique<audio::SampleRing>();
    auto first = open_monitor(*ring);
    if (auto* error = std::get_if<std::string>(&first)) return *error;
    audio::OpenCapture opened = std::move(std::get<audio::OpenCapture>(first));
    log::info(kLogTarget, "Audio output handler registered");
    log::info(kLogTarget, "System audio capture started successfully");

    audio_analyzer::AudioAnalyzer analyzer;
    // Each start resets the shared sensitivity to 4.5 and applies it; the loop below picks up
    // later changes from other threads once per cycle.
    BEAT_SENSITIVITY.store(4.5f, std::memory_order_relaxed);
    float applied = BEAT_SENSITIVITY.load(std::memory_order_relaxed);
    analyzer.set_sensitivity(applied);

    // Sized to the ring's whole capacity, so one pop can drain everything that has arrived.
    std::vector<float> fresh(audio::SampleRing::kCapacity);
    audio::SlidingAnalysis sliding(analyzer, fresh.size());
    int empty_cycles = 0;
    std::uint64_t deliveries_logged = 0;

    // The reopen callback captures `opened` and `ring` by reference, so a successful reopen swaps
    // the stream the loop reads without any other change to the loop.
    const audio::Recovery recovery{app, SYSTEM_AUDIO_RUNNING, token, "system-audio", kLogTarget, "[ScreenAudio]",
                                   [&]() -> std::optional<std::string> {
                                       auto again = open_monitor(*ring);
                                       if (auto* error = std::get_if<std::string>(&again)) return *error;
                                       opened = std::move(std::get<audio::OpenCapture>(again));
                                       return std::nullopt;
                                   }};

    audio::StallWatch stall;
    while (SYSTEM_AUDIO_RUNNING.is_current(token)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        std::optional<std::string> lost;
        // A stream that reported its own failure takes precedence over the stall check, which
        // covers a stream that stopped delivering without failing.
        if (opened.stream->failed()) lost = opened.stream->failure_text();
        else lost = stall.check(opened);
        if (lost) {
            const std::string error = fmt::format("Audio stream error: {}", *lost);
            log::error(kLogTarget, "System audio capture error: {}", error);
            // The dead stream must be gone before another one feeds the ring.
            opened.close();
            // When recover_capture returns false the loop ends, and the function returns nullopt
            // rather than this error.
            if (!audio::recover_capture(recovery, error)) break;
            stall.reset();
            // The first deliveries were logged for the first stream; the new one starts quiet.
            deliveries_logged = audio::PulseCaptureStream::kNotedDeliveries;
            empty_cycles = 0;
            continue;
        }

        // The first deliveries are noted by the real-time callback and logged here.
        const std::uint64_t delivered = opened.stream->deliveries();
        // Logs each newly delivered callback up to kNotedDeliveries. For example, with 3
        // deliveries seen and none logged, notes 0, 1 and 2 are logged now and later cycles
        // continue from 3.
        for (; deliveries_logged < delivered && deliveries_logged < audio::PulseCaptureStream::kNotedDeliveries;
             ++deliveries_logged) {
            const auto& note = opened.stream->note(deliveries_logged);
            log::info(kLogTarget, "Audio callback #{}: {} samples, first few: {}", deliveries_logged, note.frames,
                      render_first(note));
        }

        const float wanted = BEAT_SENSITIVITY.load(std::memory_order_relaxed);
        // The 0.01 margin stops a value that did not really change from being re-applied every 16
        // ms.
        if (std::fabs(wanted - applied) > 0.01f) {
            analyzer.set_sensitivity(wanted);
            applied = wanted;
        }

        const std::size_t available = ring->available();
        if (available < audio::SlidingAnalysis::kMinFresh) {
            // Counts consecutive short cycles. The warning fires once, at exactly 60 cycles of
            // about 16 ms (roughly one second), and not again until audio arrives and resets the
            // count.
            if (++empty_cycles == kEmptyCyclesWarning)
                log::warn(kLogTarget,
                          "[ScreenAudio] Buffer empty for ~1s (len={}). Callbacks received: {}. No audio from "
                          "PulseAudio?",
                          available, delivered);
            continue;
        }
        empty_cycles = 0;
        // Everything that arrived is analysed: the clock then follows the audio.
        const std::size_t popped = ring->pop(fresh.data(), fresh.size());
        const auto result = sliding.cycle({fresh.data(), popped});
        // The sliding analysis may yield nothing for a cycle; nothing is emitted then.
        if (!result) continue;
        app->emit_all("audio-levels", audio::audio_levels_with_beat_json(*result));
    }
    // The stream ends before the ring it feeds.
    opened.close();
    log::info(kLogTarget, "System audio capture stopped");
    return std::nullopt;
}

} // namespace sivra::screen_audio
