// The tempo of steady tracks through the capture cycle, for the cycle sizes live capture
// produces: click tracks and a rendered pop song, neither of which the kick lock holds, so the
// tempo is the onsets' alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/sliding_analysis.hpp"
#include "audio_analyzer/audio_analyzer.hpp"
#include "kick_pattern.hpp"
#include "rendered_songs.hpp"

using sivra::audio::SlidingAnalysis;
using sivra::audio_analyzer::AudioAnalyzer;

namespace {

struct Reported {
    float lowest = 1e9f;
    float highest = 0.0f;
    bool ever_locked = false;
    float last_ms = 0.0f;
};

// Runs `audio` in cycles of the sizes `next_cycle` gives; records the tempos reported from
// `settled_ms` on.
Reported run(const std::vector<float>& audio, const std::function<std::size_t()>& next_cycle, float settled_ms) {
    AudioAnalyzer a;
    SlidingAnalysis sliding(a, 4096);
    Reported out;
    for (std::size_t i = 0;;) {
        const std::size_t n = next_cycle();
        if (i + n > audio.size()) break;
        const auto r = sliding.cycle({audio.data() + i, n});
        i += n;
        out.ever_locked = out.ever_locked || a.kick_locked();
        if (!r || r->now_ms < settled_ms) continue;
        out.lowest = std::min(out.lowest, r->bpm);
        out.highest = std::max(out.highest, r->bpm);
        out.last_ms = r->now_ms;
    }
    return out;
}

std::function<std::size_t()> uniform(std::size_t n) {
    return [n] { return n; };
}

std::function<std::size_t()> alternating(std::size_t a, std::size_t b) {
    return [a, b, odd = false]() mutable {
        odd = !odd;
        return odd ? a : b;
    };
}

// PulseAudio hands over 120 frames every 2.5 ms; the capture thread wakes every 16 ms (and
// a little later, as sleeps overshoot) and takes whatever has arrived: 720 or 840 samples.
std::function<std::size_t()> pulse_deliveries() {
    return [rng = std::mt19937(16), wake_ms = 0.0, taken = std::int64_t{0}]() mutable {
        wake_ms += 16.0 + std::uniform_real_distribution<double>(0.0, 0.4)(rng);
        const auto delivered = 120 * static_cast<std::int64_t>(std::floor(wake_ms / 2.5));
        const auto n = static_cast<std::size_t>(delivered - taken);
        taken = delivered;
        return n;
    };
}

} // namespace

TEST(FragmentPatternTempo, SteadyTrackKeepsItsTempoWhateverTheFragmentSizes) {
    struct Track {
        std::string name;
        double bpm;
        std::vector<float> audio;
        float settled_ms;
    };
    const std::vector<Track> tracks = {
        {"128 BPM clicks", 128.0, sivra::testing::click_pattern(128.0, 30.0, 0.05), 10000.0f},
        {"pop song", 100.0, sivra::testing::rendered_song_audio("pop"), 7000.0f},
    };
    struct Pattern {
        std::string name;
        std::function<std::function<std::size_t()>()> cycles;
    };
    const std::vector<Pattern> patterns = {
        {"uniform 768-sample steps", [] { return uniform(768); }},
        {"alternating 720/840", [] { return alternating(720, 840); }},
        {"120-frame deliveries polled every 16 ms", [] { return pulse_deliveries(); }},
    };
    for (const auto& track : tracks) {
        ASSERT_GE(track.audio.size(), 48000u * 10) << track.name;
        for (const auto& pattern : patterns) {
            const auto r = run(track.audio, pattern.cycles(), track.settled_ms);
            const std::string what = track.name + ", " + pattern.name;
            EXPECT_FALSE(r.ever_locked) << what;
            EXPECT_GT(r.last_ms, static_cast<float>(track.audio.size()) / 48.0f - 100.0f) << what;
            EXPECT_NEAR(r.lowest, track.bpm, track.bpm * 0.005) << what;
            EXPECT_NEAR(r.highest, track.bpm, track.bpm * 0.005) << what;
        }
    }
}

TEST(FragmentPatternTempo, TempoIsNotQuantisedToWholeLags) {
    // At 16 ms steps whole lags could only say 129.3 for 128 and 93.75 or 90.9 for 93 and 91.
    for (const double bpm : {128.0, 93.0, 91.0}) {
        const auto r = run(sivra::testing::click_pattern(bpm, 30.0, 0.05), uniform(768), 12000.0f);
        EXPECT_NEAR(r.lowest, bpm, bpm * 0.003) << bpm;
        EXPECT_NEAR(r.highest, bpm, bpm * 0.003) << bpm;
    }
}
