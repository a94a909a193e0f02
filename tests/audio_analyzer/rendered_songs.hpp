#pragma once
// Our own test songs, rendered at build time by songs/render_song.py into SIVRA_TEST_SONGS.
#include <string>
#include <vector>

namespace sivra::testing {

struct RenderedSong {
    std::string name;
    double bpm;
};

// The songs listed in the render's songs.txt; empty when nothing was rendered.
std::vector<RenderedSong> rendered_songs();

// The named song mixed to mono at 48000 Hz; empty when it cannot be read.
std::vector<float> rendered_song_audio(const std::string& name);

} // namespace sivra::testing
