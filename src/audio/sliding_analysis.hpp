#pragma once
// The capture cycle shared by both capture paths and the offline analyzer tool: the samples
// that arrived in a cycle join a sliding window of the newest 4096, and the window is analysed
// when the cycle brought at least 512 samples and the window holds at least 2048.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "audio_analyzer/audio_analyzer.hpp"

namespace sivra::audio {

class SlidingAnalysis {
public:
    static constexpr std::size_t kWindow = 4096;
    static constexpr std::size_t kMinFresh = 512;
    static constexpr std::size_t kMinWindow = 2048;

    // `max_fresh` bounds the samples one cycle may bring; the window never reallocates.
    explicit SlidingAnalysis(audio_analyzer::AudioAnalyzer& analyzer, std::size_t max_fresh);

    std::optional<audio_analyzer::AnalysisResult> cycle(std::span<const float> fresh);
    std::size_t window_size() const { return window_.size(); }

private:
    audio_analyzer::AudioAnalyzer& analyzer_;
    std::vector<float> window_;
    std::size_t uncounted_ = 0;
};

} // namespace sivra::audio
