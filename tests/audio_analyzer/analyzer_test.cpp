/*
 * Drives AudioAnalyzer::process_block one step at a time. Each call gets a window of samples and
 * the count of samples that are new since the previous call, and returns an AnalysisResult with
 * smoothed band levels, kick and click flags, beat grid fields and a clock. The tests feed
 * silence, sines from kick_pattern.hpp and damaged samples, then compare results from step to step
 * or against a second analyzer. The LogLines fixture collects log lines in memory so a test can
 * check what set_sensitivity wrote.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "audio_analyzer/audio_analyzer.hpp"
#include "kick_pattern.hpp"
#include "platform/log.hpp"

using sivra::audio_analyzer::AnalysisResult;
using sivra::audio_analyzer::AudioAnalyzer;

namespace {

// Window length for most steps; the short-block test shows that one sample fewer than this is
// rejected.
constexpr std::size_t kN = 4096;
// Shared read-only silence. Every test that passes it alone as a window also passes its full
// length.
const std::vector<float> kSilence(kN, 0.0f);

// Checks every numeric field and every flag, so a rejected step is known to report nothing at all,
// not even the clock.
void expect_all_zero(const AnalysisResult& r) {
    for (float v : {r.bass, r.mid, r.high, r.energy, r.kick_intensity, r.click_intensity, r.beat_time_ms, r.bpm,
                    r.next_beat_time_ms, r.beat_phase, r.now_ms})
        EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(r.kick);
    EXPECT_FALSE(r.click);
    EXPECT_FALSE(r.beat_tick);
}

// Installs the logger fresh for each test and records every line it emits. TearDown clears the
// observer first, because the observer's lambda captures this fixture and must not be called after
// the fixture is gone.
class LogLines : public ::testing::Test {
protected:
    void SetUp() override {
        sivra::log::reset_for_tests();
        // The pid in the folder name keeps test processes running at the same time out of each
        // other's log folders.
        const auto dir = std::filesystem::temp_directory_path() / ("sivra-analyzer-test-" + std::to_string(::getpid()));
        // install returns an empty optional on success, so any value here is an error and stops
        // the test.
        ASSERT_FALSE(sivra::log::install({dir, "test.log", 40000, false}).has_value());
        sivra::log::set_observer([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        sivra::log::set_observer(nullptr);
        sivra::log::reset_for_tests();
    }
    // Matches anywhere in a line, so whatever the logger puts before the message does not matter.
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

} // namespace

// A window of kN − 1 samples gives all zeros, and the next full window still reads now_ms 0. The
// rejected step therefore added nothing to the clock.
TEST(AudioAnalyzer, ShortBlockGivesZerosAndDoesNotAdvanceTheClock) {
    AudioAnalyzer a;
    const auto loud = sivra::testing::tone(100.0, kN - 1, 0.5f);
    expect_all_zero(a.process_block(loud, loud.size()));
    const auto r = a.process_block(sivra::testing::tone(100.0, kN, 0.5f), kN);
    EXPECT_EQ(r.now_ms, 0.0f);
    EXPECT_GT(r.bass, 0.0f);
}

// The clock advances by new_samples / 48 ms, since 48 samples make one millisecond at 48 kHz. For
// example, 768 / 48 = 16 ms, 512 / 48 ≈ 10.667 ms and 4096 / 48 ≈ 85.333 ms.
TEST(AudioAnalyzer, ClockCountsOnlyTheNewSamples) {
    struct Case {
        std::size_t new_samples;
        float step_ms;
    };
    for (const Case c : {Case{4096, 85.333336f}, Case{768, 16.0f}, Case{512, 10.666667f}}) {
        AudioAnalyzer a;
        float previous = -1.0f;
        for (int i = 0; i < 20; ++i) {
            const auto r = a.process_block(kSilence, c.new_samples);
            if (i > 0) {
                EXPECT_NEAR(r.now_ms - previous, c.step_ms, 1e-3f) << c.new_samples;
            }
            previous = r.now_ms;
        }
        // The first result reads 0 ms, so the twentieth reads 19 steps. For 768-sample steps that
        // is 19 × 768 / 48 = 304 ms.
        EXPECT_NEAR(previous, 19.0f * static_cast<float>(c.new_samples) / 48.0f, 1e-2f);
    }
}

// From zero, the first step reaches 0.4 of the tone's level, so target is recovered as first /
// 0.4. With a hypothetical first of 0.04, target is 0.1 and second must be 0.04 + 0.4 × 0.06 =
// 0.064. Silence then multiplies the level by exactly 0.85 each step.
TEST(AudioAnalyzer, LevelsRiseBy40AndFallBy15PercentOfTheDistance) {
    AudioAnalyzer a;
    const auto bass_tone = sivra::testing::tone(100.0, kN, 0.01f); // unclipped bass level
    const float first = a.process_block(bass_tone, kN).bass;
    const float second = a.process_block(bass_tone, kN).bass;
    // first = 0.4 x target; second = first + 0.4 x (target - first)
    const float target = first / 0.4f;
    EXPECT_NEAR(second, first + 0.4f * (target - first), 1e-6f);
    float level = second;
    for (int i = 0; i < 3; ++i) {
        const float next = a.process_block(kSilence, kN).bass;
        EXPECT_FLOAT_EQ(next, level * 0.85f);
        level = next;
    }
}

// Slides a 4096-sample window over 3 s of a steady 60 Hz tone, 768 new samples at a time. At most
// one kick may come from the tone's start, and none after 200 ms.
TEST(AudioAnalyzer, SteadyToneKicksAtMostOnceAtItsStart) {
    AudioAnalyzer a;
    const auto t = sivra::testing::tone(60.0, 48000 * 3, 0.5f);
    int kicks = 0;
    int late_kicks = 0;
    for (std::size_t end = kN; end <= t.size(); end += 768) {
        // The window is the kN samples that end at `end`, of which only the last 768 count as new.
        const auto r = a.process_block(std::span<const float>(t.data() + end - kN, kN), 768);
        kicks += r.kick;
        late_kicks += r.kick && r.now_ms > 200.0f;
    }
    EXPECT_LE(kicks, 1);
    EXPECT_EQ(late_kicks, 0);
}

// The burst step and the silence step each add half_gap_samples to the clock, so the second burst
// comes 2 × half_gap later. That is 6720 / 48 = 140 ms, which is refused, and 6768 / 48 = 141 ms,
// which is accepted.
TEST(AudioAnalyzer, SecondKickWithin140MsIsRefused) {
    // Kick, silence (re-arms the detector), kick again `gap` ms after the first.
    struct Case {
        std::size_t half_gap_samples;
        bool second_kick;
    };
    const auto burst = sivra::testing::tone(60.0, kN, 0.5f);
    for (const Case c : {Case{3360, false} /* 140 ms */, Case{3384, true} /* 141 ms */}) {
        AudioAnalyzer a;
        // Four silent full windows give the detector a quiet history before the first burst.
        for (int i = 0; i < 4; ++i) a.process_block(kSilence, kN);
        EXPECT_TRUE(a.process_block(burst, c.half_gap_samples).kick);
        EXPECT_FALSE(a.process_block(kSilence, c.half_gap_samples).kick);
        EXPECT_EQ(a.process_block(burst, kN).kick, c.second_kick) << c.half_gap_samples;
    }
}

// After five silent steps come tones at 6500, 7200, 7900, 8600 and 9300 Hz, each 1.6 times louder
// than the last (0.02, 0.032, 0.0512, …). Only the first and fifth may click.
TEST(AudioAnalyzer, ClickHoldsForThreeStepsThenMayClickAgain) {
    AudioAnalyzer a;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(a.process_block(kSilence, kN).click);
    // Each step a louder tone at a new high frequency: every one would click if not held.
    std::vector<bool> clicks;
    float amplitude = 0.02f;
    for (int i = 0; i < 5; ++i) {
        clicks.push_back(a.process_block(sivra::testing::tone(6500.0 + 700.0 * i, kN, amplitude), kN).click);
        amplitude *= 1.6f;
    }
    EXPECT_EQ(clicks, (std::vector<bool>{true, false, false, false, true}));
}

// Silent 768-sample steps land at 0, 16, …, 624 ms. next_beat_time_ms is always the next multiple
// of 500 ms after now_ms. The only tick is at 512 ms, the first step at or past 500, because 496
// ms falls short and 1000 ms is never reached.
TEST(AudioAnalyzer, FirstStepNeverTicksAndTheStartGridTicksAt500Ms) {
    AudioAnalyzer a;
    std::vector<float> tick_times;
    for (int i = 0; i < 40; ++i) {
        const auto r = a.process_block(kSilence, 768);
        if (i == 0) {
            EXPECT_FALSE(r.beat_tick);
        }
        EXPECT_GE(r.beat_phase, 0.0f);
        EXPECT_LT(r.beat_phase, 1.0f);
        if (r.beat_tick) {
            tick_times.push_back(r.now_ms);
            EXPECT_EQ(r.beat_time_ms, r.now_ms);
        }
        EXPECT_EQ(r.next_beat_time_ms, 500.0f * (std::floor(r.now_ms / 500.0f) + 1.0f));
    }
    EXPECT_EQ(tick_times, (std::vector<float>{512.0f}));
}

// Damages every 997th sample from index 1000 on: odd indices become NaN and even ones become
// infinity. The clean copy has zeros there, and the two analyzers must agree exactly at every
// step.
TEST(AudioAnalyzer, NonFiniteSamplesCountAsSilence) {
    auto poisoned = sivra::testing::kick_pattern(120.0, 2.0);
    auto clean = poisoned;
    for (std::size_t i = 1000; i < poisoned.size(); i += 997) {
        poisoned[i] = (i % 2) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        clean[i] = 0.0f;
    }
    AudioAnalyzer a, b;
    for (std::size_t end = kN; end <= clean.size(); end += 768) {
        const auto ra = a.process_block(std::span<const float>(poisoned.data() + end - kN, kN), 768);
        const auto rb = b.process_block(std::span<const float>(clean.data() + end - kN, kN), 768);
        ASSERT_EQ(ra.bass, rb.bass);
        ASSERT_EQ(ra.energy, rb.energy);
        ASSERT_EQ(ra.kick, rb.kick);
        ASSERT_EQ(ra.bpm, rb.bpm);
        ASSERT_TRUE(std::isfinite(ra.high));
    }
}

// Alternating ±3e38 samples are finite, but the comment above notes their transform overflows.
// After 200 silent 16 ms steps (3.2 s), every level must be finite and below 0.01 again.
TEST(AudioAnalyzer, SamplesNearTheFloatLimitDoNotPoisonTheLevels) {
    // Finite, but their transform overflows: the levels must recover once the audio is sane.
    std::vector<float> loud(kN, 3.0e38f);
    for (std::size_t i = 0; i < kN; i += 2) loud[i] = -3.0e38f;
    const std::vector<float> silence(kN, 0.0f);
    AudioAnalyzer a;
    (void)a.process_block(loud, 768);
    AnalysisResult r;
    for (int i = 0; i < 200; ++i) r = a.process_block(silence, 768);
    for (float v : {r.bass, r.mid, r.high, r.energy, r.kick_intensity, r.click_intensity, r.bpm}) {
        EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_LT(r.bass, 0.01f);
    EXPECT_LT(r.mid, 0.01f);
    EXPECT_LT(r.high, 0.01f);
}

// -1 is logged as 0.0 and 7 as 5.0, so sensitivity is clamped to [0, 5]. The three cases fit
// threshold_k = 1 − 0.14 × s and pll_gain = 0.08 + 0.024 × s; for example, 4.5 gives 0.37 and
// 0.188. The default threshold_k of 0.58 matches s = 3 on that line.
TEST_F(LogLines, SensitivityIsClampedAndLogged) {
    struct Case {
        float value;
        float threshold_k;
        const char* line;
    };
    for (const Case c : {Case{-1.0f, 1.0f, "[BeatGrid] Sensitivity: 0.0 → threshold_k: 1.00, pll_gain: 0.080"},
                         Case{4.5f, 0.37f, "[BeatGrid] Sensitivity: 4.5 → threshold_k: 0.37, pll_gain: 0.188"},
                         Case{7.0f, 0.3f, "[BeatGrid] Sensitivity: 5.0 → threshold_k: 0.30, pll_gain: 0.200"}}) {
        AudioAnalyzer a;
        EXPECT_FLOAT_EQ(a.threshold_k(), 0.58f);
        a.set_sensitivity(c.value);
        EXPECT_FLOAT_EQ(a.threshold_k(), c.threshold_k);
        // The expected line carries the module tag and level in front of the message.
        EXPECT_TRUE(logged(std::string("[tavrilume_sivra::audio_analyzer][INFO] ") + c.line)) << c.line;
    }
}
