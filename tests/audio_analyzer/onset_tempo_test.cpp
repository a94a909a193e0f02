#include <gtest/gtest.h>

#include <vector>

#include "audio_analyzer/onset_tempo.hpp"

using sivra::audio_analyzer::OnsetTempo;

namespace {
// Feeds spectra with a burst at bin 100 every `period` steps; returns the estimates made.
std::vector<OnsetTempo::Estimate> run(std::size_t period, std::size_t steps, float dt, std::vector<float>* at_ms) {
    OnsetTempo tempo;
    std::vector<float> quiet(OnsetTempo::kBins, 0.0f), burst(OnsetTempo::kBins, 0.0f);
    burst[100] = 1.0f;
    std::vector<OnsetTempo::Estimate> out;
    for (std::size_t i = 0; i < steps; ++i) {
        const float now = static_cast<float>(i) * dt * 1000.0f;
        if (auto e = tempo.step(i % period == 0 ? burst : quiet, dt, now)) {
            out.push_back(*e);
            if (at_ms) at_ms->push_back(now);
        }
    }
    return out;
}
} // namespace

TEST(OnsetTempo, FindsThePeriodOfOnsetsOnceEnoughHistoryIsThere) {
    std::vector<float> times;
    const auto estimates = run(25, 400, 0.016f, &times); // 25 x 16 ms = 150 BPM
    ASSERT_FALSE(estimates.empty());
    EXPECT_GE(times.front(), 4000.0f); // the bar of the slowest candidate must fit
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i] - times[i - 1], 500.0f);
    EXPECT_NEAR(estimates.back().bpm, 150.0f, 0.15f);
    EXPECT_GT(estimates.back().confidence, 0.3f);
}

TEST(OnsetTempo, NeverRunsWithStepsOfAWholeWindow) {
    // 85 ms steps place onsets too coarsely to time a beat.
    EXPECT_TRUE(run(6, 400, 4096.0f / 48000.0f, nullptr).empty());
}

TEST(OnsetTempo, SilenceGivesNoEstimate) {
    // Quiet spectra throughout: no onsets to time.
    EXPECT_TRUE(run(100000, 1000, 0.016f, nullptr).empty());
}
