// sivra-analyze FILE.wav: runs the analysis over a 48 kHz sound file exactly as a live capture
// would (cycles of 16 ms of new samples, a sliding window of the newest 4096) and prints one
// `audio-levels` payload with the beat grid per analysed cycle, one JSON object per line.
// The analysis's own log lines (tempo locks and changes) go to standard error.
#include <cstdio>
#include <filesystem>
#include <vector>

#include <sndfile.h>

#include "audio/levels_payload.hpp"
#include "audio/sliding_analysis.hpp"
#include "platform/log.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sivra-analyze FILE.wav\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "sivra-analyze: cannot open %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    if (info.samplerate != 48000 || info.channels < 1) {
        std::fprintf(stderr, "sivra-analyze: %s is %d Hz; the analysis expects 48000 Hz\n", argv[1], info.samplerate);
        sf_close(file);
        return 1;
    }

    const auto log_folder = std::filesystem::temp_directory_path() / "sivra-analyze";
    if (!sivra::log::install({log_folder, "sivra-analyze.log", 0, false}))
        sivra::log::set_observer([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

    constexpr std::size_t kCycle = 768; // 16 ms at 48000 Hz
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> frames(kCycle * channels);
    std::vector<float> mono(kCycle);
    sivra::audio_analyzer::AudioAnalyzer analyzer;
    sivra::audio::SlidingAnalysis sliding(analyzer, kCycle);

    for (;;) {
        const sf_count_t got = sf_readf_float(file, frames.data(), static_cast<sf_count_t>(kCycle));
        if (got <= 0) break;
        const auto n = static_cast<std::size_t>(got);
        for (std::size_t f = 0; f < n; ++f) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
            mono[f] = sum / static_cast<float>(channels);
        }
        if (const auto r = sliding.cycle({mono.data(), n})) {
            const std::string line = sivra::audio::audio_levels_with_beat_json(*r);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    sf_close(file);
    return 0;
}
