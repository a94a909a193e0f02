/*
 * Checks the text the levels payload functions build from one fixed AnalysisResult: key order,
 * levels scaled by 100, floats written in the shortest form that parses back to the same float,
 * and non-finite numbers written as null.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "audio/levels_payload.hpp"

using sivra::audio_analyzer::AnalysisResult;

namespace {
// 1e-7f is expected in exponent form, 1000/3 has no short decimal, and 16777218 lies above 2^24,
// where adjacent floats are 2 apart.
AnalysisResult sample() {
    AnalysisResult r;
    r.bass = 0.5f;
    r.mid = 0.123f;
    r.high = 0.0f;
    r.energy = 1.0f;
    r.kick = true;
    r.kick_intensity = 0.3f;
    r.click_intensity = 1e-7f;
    r.beat_tick = true;
    r.beat_time_ms = 512.0f;
    r.bpm = 128.0f;
    r.next_beat_time_ms = 1000.0f / 3.0f;
    r.beat_phase = 0.25f;
    r.now_ms = 16777218.0f;
    return r;
}
} // namespace

TEST(LevelsPayload, KeysInOrderAndShortestFloats) {
    // Expected text shows bass, mid, high and energy times 100 (0.5 gives 50, 0.123 gives 12.3)
    // while the intensities keep their values; the beat form appends beat fields after the same
    // prefix.
    EXPECT_EQ(sivra::audio::audio_levels_json(sample()),
              R"({"bass":50,"mid":12.3,"high":0,"energy":100,"kick":true,"kick_intensity":0.3,"click":false,)"
              R"("click_intensity":1e-07})");
    EXPECT_EQ(sivra::audio::audio_levels_with_beat_json(sample()),
              R"({"bass":50,"mid":12.3,"high":0,"energy":100,"kick":true,"kick_intensity":0.3,"click":false,)"
              R"("click_intensity":1e-07,"beat_tick":true,"beat_time_ms":512,"bpm":128,)"
              R"("next_beat_time_ms":333.33334,"beat_phase":0.25,"now_ms":16777218})");
}

TEST(LevelsPayload, EveryNumberReadsBackAsTheSameFloat) {
    const auto r = sample();
    const auto j = nlohmann::json::parse(sivra::audio::audio_levels_with_beat_json(r));
    // Parsed as double then narrowed, so "12.3" must land exactly on the float product r.mid *
    // 100.0f, and likewise "333.33334" on 1000/3.
    EXPECT_EQ(static_cast<float>(j["mid"].get<double>()), r.mid * 100.0f);
    EXPECT_EQ(static_cast<float>(j["next_beat_time_ms"].get<double>()), r.next_beat_time_ms);
    EXPECT_EQ(static_cast<float>(j["click_intensity"].get<double>()), r.click_intensity);
}

TEST(LevelsPayload, NumbersThatAreNotFiniteAreWrittenAsNull) {
    // Samples near the float limit (a float stream may carry them) drive the levels to NaN.
    AnalysisResult r = sample();
    r.bass = std::numeric_limits<float>::quiet_NaN();
    // NaN of either sign and infinity are each expected as null.
    r.kick_intensity = -std::numeric_limits<float>::quiet_NaN();
    r.bpm = std::numeric_limits<float>::infinity();
    const auto text = sivra::audio::audio_levels_with_beat_json(r);
    // accept runs before parse so invalid text fails with the text printed instead of an exception
    // from parse.
    ASSERT_TRUE(nlohmann::json::accept(text)) << text;
    const auto j = nlohmann::json::parse(text);
    EXPECT_TRUE(j["bass"].is_null());
    EXPECT_TRUE(j["kick_intensity"].is_null());
    EXPECT_TRUE(j["bpm"].is_null());
    // Finite fields keep their numbers beside the nulls.
    EXPECT_EQ(j["mid"], 12.3);
}
