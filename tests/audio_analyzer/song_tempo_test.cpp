// The tempo of our own rendered songs (tests/audio_analyzer/songs/render_song.py, rendered at
// build time): four-on-the-floor, breakbeat, drum & bass, half-time, swung hip-hop, pop,
// funk, a one-drop and fast rock, 84 to 174 BPM.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "audio/sliding_analysis.hpp"
#include "audio_analyzer/audio_analyzer.hpp"

using sivra::audio::SlidingAnalysis;
using sivra::audio_analyzer::AudioAnalyzer;

namespace {

struct Song {
    std::string name;
    double bpm;
};

std::vector<Song> rendered_songs() {
    std::ifstream list(std::string(SIVRA_TEST_SONGS) + "/songs.txt");
    std::vector<Song> songs;
    Song s;
    while (list >> s.name >> s.bpm) songs.push_back(s);
    return songs;
}

std::vector<float> read_mono(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const auto got = static_cast<std::size_t>(sf_readf_float(file, frames.data(), info.frames));
    sf_close(file);
    std::vector<float> mono(got);
    const auto channels = static_cast<std::size_t>(info.channels);
    for (std::size_t f = 0; f < got; ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
        mono[f] = sum / static_cast<float>(channels);
    }
    return mono;
}

// Right is within 4 % of the tempo, its double or its half.
bool right(float estimate, double bpm) {
    for (const double factor : {1.0, 2.0, 0.5})
        if (std::fabs(estimate / (bpm * factor) - 1.0) <= 0.04) return true;
    return false;
}

} // namespace

TEST(SongTempo, FinalTempoOfEachRenderedSongIsRight) {
    const auto songs = rendered_songs();
    ASSERT_GE(songs.size(), 6u) << "no rendered songs in " << SIVRA_TEST_SONGS;
    for (const auto& song : songs) {
        const auto audio = read_mono(std::string(SIVRA_TEST_SONGS) + "/" + song.name + ".wav");
        ASSERT_GE(audio.size(), 48000u * 10) << song.name;
        AudioAnalyzer a;
        SlidingAnalysis sliding(a, 768);
        float bpm = 0.0f;
        for (std::size_t i = 0; i + 768 <= audio.size(); i += 768)
            if (const auto r = sliding.cycle({audio.data() + i, 768})) bpm = r->bpm;
        EXPECT_TRUE(right(bpm, song.bpm)) << song.name << ": " << bpm << " for " << song.bpm;
    }
}
