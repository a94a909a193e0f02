#include "audio/sliding_analysis.hpp"

namespace sivra::audio {

SlidingAnalysis::SlidingAnalysis(audio_analyzer::AudioAnalyzer& analyzer, std::size_t max_fresh)
    : analyzer_(analyzer) {
    window_.reserve(kWindow + max_fresh);
}

std::optional<audio_analyzer::AnalysisResult> SlidingAnalysis::cycle(std::span<const float> fresh) {
    window_.insert(window_.end(), fresh.begin(), fresh.end());
    if (window_.size() > kWindow)
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(window_.size() - kWindow));
    // Samples that joined the window in a cycle without analysis still count towards the clock
    // of the next full step, so analyzer time stays audio time.
    uncounted_ += fresh.size();
    if (fresh.size() < kMinFresh || window_.size() < kMinWindow) return std::nullopt;
    auto result = analyzer_.process_block(window_, uncounted_);
    if (window_.size() >= kWindow) uncounted_ = 0;
    return result;
}

} // namespace sivra::audio
