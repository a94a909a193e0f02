#pragma once
// Tempo from the periodicity of spectral onsets: the autocorrelation of the last six seconds
// of onset strength, looked at every half second, nudges the tempo towards its best lag
// between 90 and 175 BPM.
#include <optional>
#include <span>
#include <vector>

#include "audio_analyzer/bounded_history.hpp"

namespace sivra::audio_analyzer {

class OnsetTempo {
public:
    static constexpr std::size_t kBins = 2048;
    // Enough for six seconds at steps of 141 samples or more.
    static constexpr std::size_t kMaxHistory = 2048;

    struct Estimate {
        float bpm;
        float confidence;
    };

    OnsetTempo();

    // Adds the onset strength of this step's magnitudes (2048 bins). Returns an estimate
    // when one was computed in this step (at most every 500 ms of analyzer time).
    std::optional<Estimate> step(std::span<const float> mag, float dt_s, float now_ms);

    std::size_t history_size() const { return history_.size(); }

private:
    std::vector<float> prev_spectrum_low_;
    BoundedHistory history_{kMaxHistory};
    std::vector<float> centred_; // scratch for the autocorrelation
    float last_autocorr_ms_ = 0.0f;
};

} // namespace sivra::audio_analyzer
