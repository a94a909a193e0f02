/*
 * Runs one device capture on its own thread: it opens the chosen source into a sample ring, then
 * polls about every 16 ms. Each cycle it pops new mono samples, feeds them to a sliding analyser,
 * and emits `audio-levels` to all pages. When the stream fails or the stall watch reports it lost,
 * the opening is closed and recover_capture reopens the same device into the same ring. The
 * analyser state and the sample window survive that gap.
 */
#include "audio/device_capture.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <variant>

#include "audio/capture_recovery.hpp"
#include "audio/levels_payload.hpp"
#include "audio/open_capture.hpp"
#include "audio/pulse_capture_stream.hpp"
#include "audio/pulse_connection.hpp"
#include "audio/sliding_analysis.hpp"
#include "audio/stall_watch.hpp"
#include "audio/stream_config.hpp"
#include "main/process_state.hpp"
#include "platform/log.hpp"

namespace sivra::audio {

namespace {
// Caps the samples popped in one 16 ms cycle, and sizes both the scratch buffer and the analysis
// window. At 48000 Hz a cycle brings about 768 mono samples, well under 2048.
constexpr std::size_t kMaxPop = 2048;

// Only the two 16-bit formats map to I16. Every other source format counts as F32, so the stream
// asks the server for float32 and the server converts.
SampleFormat format_of(pa_sample_format_t f) {
    return (f == PA_SAMPLE_S16LE || f == PA_SAMPLE_S16BE) ? SampleFormat::I16 : SampleFormat::F32;
}

// For an empty name or "default", the server's default source is looked up. Any failure there
// returns nullopt with `error` left empty, so the caller reports "not found". Otherwise the first
// source whose description matches wins, so of two sources with equal descriptions only the first
// can be chosen.
std::optional<PulseSourceInfo> find_source(PulseConnection& pulse, const std::string& device_name,
                                           std::string& error) {
    if (device_name.empty() || device_name == "default") {
        try {
            const auto server = pulse.server_info();
            if (server.default_source.empty()) return std::nullopt;
            return pulse.source_by_name(server.default_source);
        } catch (const PulseError&) {
            return std::nullopt;
        }
    }
    std::vector<PulseSourceInfo> all;
    try {
        all = pulse.sources();
    } catch (const PulseError& e) {
        error = fmt::format("Failed to get devices: {}", e.what());
        return std::nullopt;
    }
    for (auto& s : all)
        if (s.description == device_name) return std::move(s);
    return std::nullopt;
}

// The rate shown is the stream's fixed 48000, not the source's own rate carried in `c`.
std::string render(const StreamConfig& c, std::uint32_t fragment_frames) {
    return fmt::format("StreamConfig {{ channels: {}, sample_rate: {}, buffer_size: {} frames, sample_format: {} }}",
                       c.channels, PulseCaptureStream::kRate, fragment_frames, format_name(c.format));
}


// Connects, finds the device and opens it into `ring`; the error text when it cannot. The
// stream's configuration is logged on the first opening only.
std::variant<OpenCapture, std::string> open_device(const std::string& device_name, SampleRing& ring,
                                                   bool first_opening) {
    // If a later step fails, `o` is dropped on return and its destructor closes whatever was
    // already opened.
    OpenCapture o;
    try {
        o.pulse = std::make_unique<PulseConnection>("Tavrilume-Sivra");
    } catch (const PulseError& e) {
        // When the name asks for the default, a failed connection is reported as a device that was
        // not found.
        if (device_name.empty() || device_name == "default") return fmt::format("Device '{}' not found", device_name);
        return fmt::format("Failed to get devices: {}", e.what());
    }
    std::string error;
    const auto source = find_source(*o.pulse, device_name, error);
    if (!source) return error.empty() ? fmt::format("Device '{}' not found", device_name) : error;
    const std::string shown = source->description.empty() ? "Unknown" : source->description;
    if (first_opening) log::info(kLogTarget, "Starting audio capture on: {}", shown);

    // The source offers its native format; the server converts and resamples for free, so
    // that one format is the whole range on offer.
    std::optional<StreamConfig> native;
    std::vector<ConfigRange> ranges;
    // An invalid spec leaves both `native` and `ranges` empty for choose_config.
    if (pa_sample_spec_valid(&source->spec)) {
        const auto f = format_of(source->spec.format);
        native = StreamConfig{source->spec.channels, source->spec.rate, f};
        ranges.push_back({source->spec.channels, f, source->spec.rate, source->spec.rate});
    }
    const auto config = choose_config(native, "invalid sample specification", ranges);
    if (!config) return fmt::format("No supported audio config found for device: {}", shown);

    try {
        // The stream keeps the source's channel count and picks float32 unless the chosen format
        // is I16.
        o.stream = std::make_unique<PulseCaptureStream>(
            *o.pulse, source->name,
            CaptureFormat{static_cast<std::uint8_t>(config->channels), config->format == SampleFormat::F32}, ring);
    } catch (const PulseError& e) {
        const std::string what = e.what();
        // The "build: " prefix marks a failure in creating the stream, and the 7 characters are
        // cut off. For example, "build: Bad state" becomes "Failed to build stream: Bad state".
        if (what.rfind("build: ", 0) == 0) return fmt::format("Failed to build stream: {}", what.substr(7));
        return fmt::format("Failed to start stream: {}", what);
    }
    if (first_opening) log::info(kLogTarget, "Using audio config: {}", render(*config, o.stream->fragment_frames()));
    return o;
}
} // namespace

std::optional<std::string> run_capture(const AppHandlePtr& app, const std::string& device_name,
                                       RunFlag::Token token) {
    // The ring lives on the heap for the whole run, so every reopened stream pushes into the same
    // buffer.
    auto ring = std::make_unique<SampleRing>();
    auto first = open_device(device_name, *ring, true);
    if (auto* error = std::get_if<std::string>(&first)) return *error;
    OpenCapture opened = std::move(std::get<OpenCapture>(first));
    log::info(kLogTarget, "Audio capture started successfully (lock-free mode)");

    audio_analyzer::AudioAnalyzer analyzer;
    SlidingAnalysis sliding(analyzer, kMaxPop);
    std::array<float, kMaxPop> fresh{};

    // The reopen lambda captures `opened` and `ring` by reference and move-assigns a new opening
    // into `opened`. That move closes the old one first, which was already closed before recovery
    // began.
    const Recovery recovery{app, AUDIO_CAPTURE_RUNNING, token, device_name, kLogTarget, "[Audio]",
                            [&]() -> std::optional<std::string> {
                                auto again = open_device(device_name, *ring, false);
                                if (auto* error = std::get_if<std::string>(&again)) return *error;
                                opened = std::move(std::get<OpenCapture>(again));
                                return std::nullopt;
                            }};

    StallWatch stall;
    // Ends when a newer start or a stop makes this token no longer current.
    while (AUDIO_CAPTURE_RUNNING.is_current(token)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        std::optional<std::string> lost;
        if (opened.stream->failed()) lost = opened.stream->failure_text();
        else lost = stall.check(opened);
        if (lost) {
            const std::string error = fmt::format("Audio stream error: {}", *lost);
            log::error(kLogTarget, "Audio capture error: {}", error);
            // The dead stream must be gone before another one feeds the ring.
            opened.close();
            // False means the run was stopped during recovery; leaving the loop ends the run with
            // no error.
            if (!recover_capture(recovery, error)) break;
            // The new stream starts with a fresh stall watch, so the silence during the gap does
            // not count against it.
            stall.reset();
            continue;
        }
        // Takes whatever arrived since the last cycle, up to kMaxPop, and possibly nothing.
        const std::size_t popped = ring->pop(fresh.data(), kMaxPop);
        const auto result = sliding.cycle({fresh.data(), popped});
        // Cycles with no analysis result emit nothing.
        if (!result) continue;
        const auto r = *result;
        // The counter is shared across runs and numbered from 1, so every 60th emit, about once a
        // second, is also logged.
        const std::uint64_t count = AUDIO_EMIT_COUNT.fetch_add(1) + 1;
        if (count % 60 == 0)
            log::info(kLogTarget,
                      "[Audio] EMIT: bass={:.1f}, mid={:.1f}, high={:.1f}, energy={:.1f}, kick_int={:.2f}, "
                      "click_int={:.2f}, buf_len={}",
                      r.bass * 100.0f, r.mid * 100.0f, r.high * 100.0f, r.energy * 100.0f, r.kick_intensity,
                      r.click_intensity, sliding.window_size());
        app->emit_all("audio-levels", audio_levels_json(r));
    }
    // The stream ends before the ring it feeds.
    opened.close();
    log::info(kLogTarget, "Audio capture stopped");
    // A stop, including one that ended recovery, returns no error; only a failed first opening
    // returns one.
    return std::nullopt;
}

} // namespace sivra::audio
