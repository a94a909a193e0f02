/*
 * Loads the rendered songs' list and audio from the folder named by SIVRA_TEST_SONGS, reading WAV
 * files with libsndfile and averaging their channels to mono.
 */
#include "rendered_songs.hpp"

#include <fstream>

#include <sndfile.h>

namespace sivra::testing {

std::vector<RenderedSong> rendered_songs() {
    std::ifstream list(std::string(SIVRA_TEST_SONGS) + "/songs.txt");
    std::vector<RenderedSong> songs;
    RenderedSong s;
    while (list >> s.name >> s.bpm) songs.push_back(s);
    return songs;
}

std::vector<float> rendered_song_audio(const std::string& name) {
    const std::string path = std::string(SIVRA_TEST_SONGS) + "/" + name + ".wav";
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    // Only 48 kHz audio is accepted; any other rate returns empty, the same as an unreadable file.
    if (info.samplerate != 48000 || info.channels < 1) {
        sf_close(file);
        return {};
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * channels);
    // got may be less than info.frames, and the mono mix uses only the frames actually read.
    const auto got = static_cast<std::size_t>(sf_readf_float(file, frames.data(), info.frames));
    sf_close(file);
    std::vector<float> mono(got);
    for (std::size_t f = 0; f < got; ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
        mono[f] = sum / static_cast<float>(channels);
    }
    return mono;
}

} // namespace sivra::testing
