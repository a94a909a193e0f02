#pragma once
// Tempo from the periodicity of onsets. Each step's onset strength (the rise of the log
// energy in bands from 23 Hz to 12 kHz) is put on a fixed 10 ms time base, whatever the
// lengths of the steps, so the same music gives the same tempo whatever the capture's
// fragment size. Every half second the autocorrelation of the last six seconds is looked at:
// each candidate beat period between 75 and 187.5 BPM scores its own correlation plus those of
// its multiples (the bar of a track whose beat is quiet still votes for the beat), weighted
// mildly towards 120 BPM, and the winner is refined between lags and over its multiples.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "audio_analyzer/bounded_history.hpp"

namespace sivra::audio_analyzer {

class OnsetTempo {
public:
    static constexpr std::size_t kBins = 2048;
    static constexpr float kHopS = 0.01f;
    // Candidate beat periods, in hops: 187.5 down to 75 BPM.
    static constexpr std::size_t kLagMin = 32;
    static constexpr std::size_t kLagMax = 80;
    static constexpr float kMinBpm = 60.0f / (static_cast<float>(kLagMax) * kHopS);
    static constexpr float kMaxBpm = 60.0f / (static_cast<float>(kLagMin) * kHopS);
    static constexpr std::size_t kMaxHistory = 600; // six seconds of 10 ms hops
    static constexpr std::size_t kBands = 40;
    // Steps longer than this sample the onsets too coarsely to time a beat of 175 BPM.
    static constexpr float kMaxStepS = 0.06f;

    struct Estimate {
        float bpm;
        float confidence; // 0..1: how much the winning period's correlation stands out
    };

    OnsetTempo();

    // Adds the onsets of this step's magnitudes (2048 bins), `dt_s` seconds after the previous
    // step. Returns an estimate when one was computed in this step (at most every 500 ms of
    // analyzer time).
    std::optional<Estimate> step(std::span<const float> mag, float dt_s, float now_ms);

    // Onset values held, on the fixed time base.
    std::size_t history_size() const { return history_.size(); }

private:
    float onset_strength(std::span<const float> mag);
    void resample(float onset, float dt_s);
    std::optional<Estimate> estimate();

    std::array<std::size_t, kBands + 1> band_edges_{};
    std::array<float, kBands> bands_{};      // scratch: this step's band energies
    std::array<float, kBands> prev_bands_{}; // log levels of the previous step
    bool have_prev_ = false;
    float prev_onset_ = 0.0f;
    float next_sample_s_ = 0.0f; // from the previous step to the next point of the time base
    BoundedHistory history_{kMaxHistory};
    std::vector<float> centred_;  // scratch: the history less its mean, oldest first
    std::vector<float> autocorr_; // scratch: correlation per lag, normalised by lag 0
    float last_autocorr_ms_ = 0.0f;
};

} // namespace sivra::audio_analyzer
