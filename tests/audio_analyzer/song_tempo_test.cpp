// The tempo of our own rendered songs (tests/audio_analyzer/songs/render_song.py, rendered at
// build time): four-on-the-floor, breakbeat, drum & bass, half-time, swung hip-hop, pop,
// funk, a one-drop and fast rock, 84 to 174 BPM.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/sliding_analysis.hpp"
#include "audio_analyzer/audio_analyzer.hpp"
#include "rendered_songs.hpp"

using sivra::audio::SlidingAnalysis;
using sivra::audio_analyzer::AudioAnalyzer;

namespace {

// Right is within 4 % of the tempo, its double or its half.
bool right(float estimate, double bpm) {
    for (const double factor : {1.0, 2.0, 0.5})
        if (std::fabs(estimate / (bpm * factor) - 1.0) <= 0.04) return true;
    return false;
}

} // namespace

TEST(SongTempo, FinalTempoOfEachRenderedSongIsRight) {
    const auto songs = sivra::testing::rendered_songs();
    ASSERT_GE(songs.size(), 6u) << "no rendered songs in " << SIVRA_TEST_SONGS;
    for (const auto& song : songs) {
        const auto audio = sivra::testing::rendered_song_audio(song.name);
        ASSERT_GE(audio.size(), 48000u * 10) << song.name;
        AudioAnalyzer a;
        SlidingAnalysis sliding(a, 768);
        float bpm = 0.0f;
        for (std::size_t i = 0; i + 768 <= audio.size(); i += 768)
            if (const auto r = sliding.cycle({audio.data() + i, 768})) bpm = r->bpm;
        EXPECT_TRUE(right(bpm, song.bpm)) << song.name << ": " << bpm << " for " << song.bpm;
    }
}

TEST(SongTempo, TheNextTrackIsFollowed) {
    // A mix from hip-hop at 92 to rock at 160: the history forgets the first track within
    // its six seconds, and the new tempo is taken at once rather than crept towards.
    auto audio = sivra::testing::rendered_song_audio("hip_hop");
    const auto next = sivra::testing::rendered_song_audio("rock");
    ASSERT_GE(audio.size(), 48000u * 10);
    ASSERT_GE(next.size(), 48000u * 10);
    const float switch_ms = static_cast<float>(audio.size()) / 48.0f;
    audio.insert(audio.end(), next.begin(), next.end());
    AudioAnalyzer a;
    SlidingAnalysis sliding(a, 768);
    float before_switch = 0.0f;
    std::vector<float> after; // tempo at each second after the switch
    for (std::size_t i = 0; i + 768 <= audio.size(); i += 768) {
        const auto r = sliding.cycle({audio.data() + i, 768});
        if (!r) continue;
        if (r->now_ms < switch_ms) before_switch = r->bpm;
        else if (r->now_ms - switch_ms >= 1000.0f * static_cast<float>(after.size() + 1)) after.push_back(r->bpm);
    }
    EXPECT_TRUE(right(before_switch, 92.0)) << before_switch;
    ASSERT_GE(after.size(), 10u);
    for (std::size_t s = 8; s < after.size(); ++s) EXPECT_TRUE(right(after[s], 160.0)) << after[s] << " at " << s + 1 << " s";
}
