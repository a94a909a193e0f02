// Kick latency: kicks played into the test null sink -> the `audio-levels` event with `kick`
// true from the device capture of its monitor. 50 kicks, 600 ms apart; prints median and p95.
// Run scripts/start-test-audio.sh first. The time a kick is heard is taken as the moment its
// first sample is written plus the playback latency the server reports at that moment.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <pulse/error.h>
#include <pulse/simple.h>

#include "audio/device_capture.hpp"
#include "kick_pattern.hpp"
#include "main/process_state.hpp"

namespace {
using Clock = std::chrono::steady_clock;

// Receives the capture thread's events and records only payloads containing the literal text
// "kick":true, each stamped with the steady clock on arrival, so the stamp includes the time the
// event took to reach this object.
class KickRecorder : public sivra::AppHandle {
public:
    void emit_all(std::string_view, std::string payload) override {
        if (payload.find("\"kick\":true") == std::string::npos) return;
        // The capture thread appends here while main reads the list later under the same lock,
        // after the join.
        std::lock_guard lock(mutex);
        kicks.push_back(Clock::now());
    }
    // Tasks run inline on the calling thread because this program has no UI loop to post them to.
    void post_to_ui(std::function<void()> task) override { task(); }
    std::vector<std::string> window_labels() override { return {"main"}; }
    bool request_close(const std::string&) override { return true; }
    std::mutex mutex;
    std::vector<Clock::time_point> kicks;
};
} // namespace

int main() {
    constexpr int kKicks = 50;
    constexpr std::size_t kChunk = 480; // 10 ms
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
    pa_buffer_attr attr{};
    // The fields set to -1 ask the server for its default; only the target length is fixed, at 20
    // ms, so little audio queues ahead of each kick and the latency added below stays small.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* play = pa_simple_new(nullptr, "sivra-kick-latency", PA_STREAM_PLAYBACK, "sivra_test", "kicks", &spec,
                                    nullptr, &attr, &error);
    if (!play) {
        std::fprintf(stderr, "cannot play into sivra_test: %s (run scripts/start-test-audio.sh)\n", pa_strerror(error));
        return 1;
    }

    auto app = std::make_shared<KickRecorder>();
    // The token is started before the capture thread exists so run_capture sees it as current; the
    // stop further down ends the capture loop, and the join waits for it.
    const auto token = sivra::AUDIO_CAPTURE_RUNNING.start();
    std::thread capture([app, token] {
        if (auto e = sivra::audio::run_capture(app, "Monitor of SivraTest", token)) std::fprintf(stderr, "%s\n", e->c_str());
    });

    const auto kick = sivra::testing::kick_sound();
    const std::vector<float> silence(kChunk, 0.0f);
    // Writes ms / 10 chunks of 480 samples, 10 ms each at 48 kHz: 450 gives 45 chunks, and any
    // remainder under 10 ms is dropped.
    auto write_silence = [&](int ms) {
        for (int i = 0; i < ms / 10; ++i) pa_simple_write(play, silence.data(), kChunk * sizeof(float), &error);
    };
    write_silence(1500); // capture settles
    std::vector<Clock::time_point> heard;
    for (int k = 0; k < kKicks; ++k) {
        // The latency is read before the kick's first sample is written, so now plus latency
        // estimates when that first sample plays.
        const pa_usec_t latency = pa_simple_get_latency(play, &error);
        heard.push_back(Clock::now() + std::chrono::microseconds(latency));
        pa_simple_write(play, kick.data(), kick.size() * sizeof(float), &error);
        write_silence(450);
    }
    // Trailing silence gives the last kick time to be captured and detected before capture stops.
    write_silence(500);
    sivra::AUDIO_CAPTURE_RUNNING.stop();
    capture.join();
    pa_simple_free(play);

    std::vector<double> latencies_ms;
    int missed = 0;
    {
        std::lock_guard lock(app->mutex);
        for (const auto& t : heard) {
            // Events are in arrival order, so this finds the earliest one later than 30 ms before
            // the expected time; none, or one more than 400 ms late, counts the kick as missed.
            const auto it = std::find_if(app->kicks.begin(), app->kicks.end(),
                                         [&](const Clock::time_point& e) { return e > t - std::chrono::milliseconds(30); });
            if (it == app->kicks.end() || *it > t + std::chrono::milliseconds(400)) {
                ++missed;
                continue;
            }
            latencies_ms.push_back(std::chrono::duration<double, std::milli>(*it - t).count());
        }
    }
    std::sort(latencies_ms.begin(), latencies_ms.end());
    if (latencies_ms.empty()) {
        std::printf("no kick came back\n");
        return 1;
    }
    // Nearest rank without interpolation: with 50 values, q = 0.95 picks index int(0.95 * 49) =
    // 46, the 47th smallest.
    const auto at = [&](double q) { return latencies_ms[static_cast<std::size_t>(q * (latencies_ms.size() - 1))]; };
    std::printf("kicks: %d played, %zu detected, %d missed\n", kKicks, latencies_ms.size(), missed);
    std::printf("kick latency: median %.1f ms, p95 %.1f ms, min %.1f ms, max %.1f ms\n", at(0.5), at(0.95),
                latencies_ms.front(), latencies_ms.back());
    return 0;
}
