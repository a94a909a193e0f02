#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "audio/sliding_analysis.hpp"
#include "audio_analyzer/audio_analyzer.hpp"
#include "kick_pattern.hpp"

using sivra::audio::SlidingAnalysis;
using sivra::audio_analyzer::AnalysisResult;
using sivra::audio_analyzer::AudioAnalyzer;

namespace {
constexpr std::size_t kCycle = 768; // 16 ms

// Runs `audio` through the capture cycle; returns the last result at or before `at_ms`.
AnalysisResult analyse_until(AudioAnalyzer& a, const std::vector<float>& audio, float at_ms) {
    SlidingAnalysis sliding(a, kCycle);
    AnalysisResult last;
    for (std::size_t i = 0; i + kCycle <= audio.size(); i += kCycle) {
        const auto r = sliding.cycle({audio.data() + i, kCycle});
        if (!r) continue;
        if (r->now_ms > at_ms) break;
        last = *r;
    }
    return last;
}
} // namespace

class KickPatternTempo : public ::testing::TestWithParam<double> {};

TEST_P(KickPatternTempo, BpmWithinOnePercentAfterFiveSeconds) {
    const double bpm = GetParam();
    AudioAnalyzer a;
    const auto r = analyse_until(a, sivra::testing::kick_pattern(bpm, 6.0, 0.037), 5000.0f);
    EXPECT_GE(r.now_ms, 4980.0f);
    EXPECT_NEAR(r.bpm, bpm, bpm * 0.01) << bpm;
    EXPECT_TRUE(a.kick_locked());
}

INSTANTIATE_TEST_SUITE_P(FourOnTheFloor, KickPatternTempo,
                         ::testing::Values(90.0, 100.0, 110.0, 120.0, 128.0, 140.0, 150.0, 160.0, 170.0, 175.0));

TEST(KickPatternTempo, KicksOnceABarAreTakenInTheOctaveOfTheBeat) {
    // A kick every 1380 ms (the bar of 174 BPM, the two steps of 87) locks at 43.5 BPM; the
    // beat is an octave or two above, where the onsets look for it.
    AudioAnalyzer a;
    const auto r = analyse_until(a, sivra::testing::kick_pattern(43.5, 12.0, 0.037), 11000.0f);
    EXPECT_TRUE(a.kick_locked());
    EXPECT_NEAR(r.bpm, 87.0, 87.0 * 0.01);
    EXPECT_NEAR(r.next_beat_time_ms - r.now_ms, 0.0f, 60000.0f / 87.0f); // the grid runs in beats
}

TEST(KickPatternTempo, HeldChordOrNoiseLeavesTheTempoAlone) {
    // A chord's partials beat against each other, periodically in the step; normalised, that
    // wavering would pass for a confident beat.
    std::vector<float> chord(48000 * 20, 0.0f);
    for (const double hz : {220.0, 277.18, 329.63}) {
        const auto t = sivra::testing::tone(hz, chord.size(), 0.1f);
        for (std::size_t i = 0; i < chord.size(); ++i) chord[i] += t[i];
    }
    std::vector<float> noise(48000 * 20);
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    for (auto& s : noise) s = gauss(rng);
    for (const auto* audio : {&chord, &noise}) {
        AudioAnalyzer a;
        const auto r = analyse_until(a, *audio, 19000.0f);
        EXPECT_GE(r.now_ms, 18900.0f);
        EXPECT_EQ(r.bpm, 120.0f) << (audio == &chord ? "chord" : "noise");
    }
}

TEST(KickPatternTempo, LockIsReleasedJustAfterThreeSecondsWithoutKicksAndKeepsTheTempo) {
    AudioAnalyzer a;
    auto audio = sivra::testing::kick_pattern(128.0, 4.0, 0.0); // last kick at 3750 ms
    audio.resize(audio.size() + 48000 * 4, 0.0f);
    SlidingAnalysis sliding(a, kCycle);
    bool was_locked = false;
    float bpm_before = 0.0f;
    std::optional<float> released_at;
    for (std::size_t i = 0; i + kCycle <= audio.size(); i += kCycle) {
        const auto r = sliding.cycle({audio.data() + i, kCycle});
        if (!r) continue;
        if (was_locked && !a.kick_locked()) {
            released_at = r->now_ms;
            EXPECT_EQ(r->bpm, bpm_before);
            break;
        }
        was_locked = a.kick_locked();
        bpm_before = r->bpm;
    }
    ASSERT_TRUE(released_at.has_value());
    EXPECT_GT(*released_at, 3750.0f + 3000.0f);
    EXPECT_LE(*released_at, 3750.0f + 3000.0f + 16.0f + 5.0f); // the first step past it
}

TEST(SlidingAnalysis, AnalyserTimeFollowsTheAudioWhateverTheCycleSizes) {
    AudioAnalyzer a;
    SlidingAnalysis sliding(a, 4096);
    const std::size_t sizes[] = {300, 700, 1200, 511, 2000, 512, 900};
    std::size_t fed = 0, counted = 0;
    std::optional<AnalysisResult> last;
    std::vector<float> chunk(4096, 0.01f);
    for (int i = 0; i < 200; ++i) {
        const std::size_t n = sizes[i % 7];
        auto r = sliding.cycle({chunk.data(), n});
        fed += n;
        if (n < 512) {
            EXPECT_FALSE(r.has_value()); // too few new samples: no analysis
        }
        if (r && sliding.window_size() == 4096) {
            // Every sample that arrived before this step has been counted, including those of
            // cycles that did not analyse.
            EXPECT_EQ(r->now_ms, static_cast<float>(counted) / 48000.0f * 1000.0f);
            counted = fed;
            last = r;
        }
    }
    ASSERT_TRUE(last.has_value());
}
