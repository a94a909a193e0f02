#include "audio_analyzer/onset_tempo.hpp"

#include <algorithm>
#include <cmath>

#include "audio_analyzer/log_target.hpp"
#include "audio_analyzer/sums.hpp"
#include "platform/log.hpp"

namespace sivra::audio_analyzer {

namespace {
constexpr float kMinBpm = OnsetTempo::kMinBpm;
constexpr float kMaxBpm = OnsetTempo::kMaxBpm;
constexpr std::size_t kLagMin = OnsetTempo::kLagMin;
constexpr std::size_t kLagMax = OnsetTempo::kLagMax;
// The bar (four beats) of the slowest candidate, and a little either side for its peak.
constexpr std::size_t kMaxLag = 4 * kLagMax + 2;
// The bar of the slowest candidate must fit in the history with room to correlate.
constexpr std::size_t kMinHistory = kMaxLag + 80;
// Band energies below this (about 80 dB under a full-scale sine) count as silence, so that
// noise in an empty band does not make onsets.
constexpr float kFloor = 1e-9f;
// Bands more than 60 dB under the loudest count as at the floor.
constexpr float kRange = 1e-6f;
// A band must rise by more than this (natural log, about 0.4 dB) from one step to the next
// to count: a steady tone's spectrum wavers by less with the window's phase, and that
// wavering, periodic in the step, would pass for a beat once the history is normalised.
constexpr float kMinRise = 0.1f;
// The least standard deviation of the onset history that holds onsets worth timing.
constexpr float kMinSpread = 0.5f;
// Where the double of the best period is nearly as periodic as the period itself, the
// faster pulse is the beat: a bare four-on-the-floor kick correlates as well at two beats
// as at one, and only this tells 175 from 87.5.
constexpr float kFasterPulse = 0.8f;

// The largest correlation within `reach` lags of `centre`.
float peak_near(const std::vector<float>& r, std::size_t centre, std::size_t reach, std::size_t* at = nullptr) {
    std::size_t best = centre - reach;
    for (std::size_t k = centre - reach; k <= centre + reach; ++k)
        if (r[k] > r[best]) best = k;
    if (at) *at = best;
    return r[best];
}

// The lag of a correlation peak refined between its neighbours (a parabola through three).
float refined_lag(const std::vector<float>& r, std::size_t k) {
    const float a = r[k - 1], b = r[k], c = r[k + 1];
    const float curvature = a - 2.0f * b + c;
    const float shift = curvature < 0.0f ? 0.5f * (a - c) / curvature : 0.0f;
    return static_cast<float>(k) + std::clamp(shift, -0.5f, 0.5f);
}

// How much a candidate's own period, its double and its bar correlate, 0..2.5.
float evidence(const std::vector<float>& r, std::size_t lag) {
    return r[lag] + 0.5f * peak_near(r, 2 * lag, 1) + peak_near(r, 4 * lag, 2);
}
} // namespace

OnsetTempo::OnsetTempo() : centred_(kMaxHistory, 0.0f), autocorr_(kMaxLag + 2, 0.0f) {
    // Bands spaced evenly in pitch from bin 2 (23 Hz) to bin 1024 (12 kHz), at least one bin each.
    const double ratio = std::pow(1024.0 / 2.0, 1.0 / static_cast<double>(kBands));
    band_edges_[0] = 2;
    for (std::size_t b = 1; b <= kBands; ++b) {
        const auto even = static_cast<std::size_t>(std::lround(2.0 * std::pow(ratio, static_cast<double>(b))));
        band_edges_[b] = std::max(band_edges_[b - 1] + 1, even);
    }
}

float OnsetTempo::onset_strength(std::span<const float> mag) {
    // The rise of log band energies: loud drums do not drown the quieter instruments that
    // carry the beat in music without a four-on-the-floor kick, and a rise counts the same
    // whatever the level of the input. Bands far below the loudest one are held at a floor:
    // there the leakage of steady tones swings with the window's phase and would make a
    // held chord look rhythmic.
    float loudest = 0.0f;
    for (std::size_t b = 0; b < kBands; ++b) {
        const std::size_t lo = band_edges_[b], hi = band_edges_[b + 1];
        bands_[b] = sum_terms(hi - lo, [&mag, lo](std::size_t i) { return mag[lo + i] * mag[lo + i]; }) /
                    static_cast<float>(hi - lo);
        loudest = std::max(loudest, bands_[b]);
    }
    const float floor = std::max(kFloor, loudest * kRange);
    float flux = 0.0f;
    for (std::size_t b = 0; b < kBands; ++b) {
        // Magnitudes near the float limit square to infinity: such a band reads as the floor
        // rather than put a NaN into six seconds of history.
        const float level = std::isfinite(floor) ? std::log(std::max(bands_[b], floor) / floor) : 0.0f;
        if (have_prev_) flux += std::max(level - prev_bands_[b] - kMinRise, 0.0f);
        prev_bands_[b] = level;
    }
    have_prev_ = true;
    return flux;
}

void OnsetTempo::resample(float onset, float dt_s) {
    // The onset function is taken as linear between the ends of consecutive steps and sampled
    // every hop; uneven steps (15 and 17.5 ms from 120-frame deliveries) then give the same
    // history as even ones.
    if (history_.empty()) {
        history_.push(onset);
        next_sample_s_ = kHopS;
    } else {
        while (next_sample_s_ <= dt_s) {
            history_.push(prev_onset_ + (onset - prev_onset_) * (next_sample_s_ / dt_s));
            next_sample_s_ += kHopS;
        }
        next_sample_s_ -= dt_s;
    }
    prev_onset_ = onset;
}

std::optional<OnsetTempo::Estimate> OnsetTempo::step(std::span<const float> mag, float dt_s, float now_ms) {
    const float onset = onset_strength(mag);
    if (!(dt_s > 0.0f)) return std::nullopt; // a step that brought no new samples
    if (dt_s > kMaxStepS) {
        history_.clear();
        return std::nullopt;
    }
    resample(onset, dt_s);

    if (!(now_ms - last_autocorr_ms_ > 500.0f)) return std::nullopt;
    last_autocorr_ms_ = now_ms;
    return estimate();
}

std::optional<OnsetTempo::Estimate> OnsetTempo::estimate() {
    const std::size_t count = history_.size();
    if (count < kMinHistory) return std::nullopt;

    // Oldest first, less the mean, in one contiguous run.
    for (std::size_t j = 0; j < count; ++j) centred_[j] = history_[j];
    const float m = sum(centred_.data(), count) / static_cast<float>(count);
    for (std::size_t j = 0; j < count; ++j) centred_[j] -= m;
    const float* o = centred_.data();
    const float energy = sum_terms(count, [o](std::size_t j) { return o[j] * o[j]; }) / static_cast<float>(count);
    // Music swings by several units (a drum hit lifts many bands by some dB at once); a held
    // chord, whose partials beat against each other in a band or two, by a few hundredths.
    if (!(energy > kMinSpread * kMinSpread)) return std::nullopt; // no onsets to time
    for (std::size_t lag = 1; lag < autocorr_.size(); ++lag) {
        const float c =
            sum_terms(count - lag, [o, lag](std::size_t j) { return o[j] * o[j + lag]; }) / static_cast<float>(count - lag);
        autocorr_[lag] = c / energy;
    }
    autocorr_[0] = 1.0f;
    const auto& r = autocorr_;

    // Candidates weighted by a broad preference for tempos near 120 BPM (one octave is one
    // standard deviation), which settles a tempo against its half where both fit as well.
    std::size_t best_lag = kLagMin;
    float best_score = -1e30f;
    for (std::size_t lag = kLagMin; lag <= kLagMax; ++lag) {
        const float octaves = std::log2(60.0f / (static_cast<float>(lag) * kHopS) / 120.0f);
        const float score = evidence(r, lag) * std::exp(-0.5f * octaves * octaves);
        if (score > best_score) {
            best_score = score;
            best_lag = lag;
        }
    }
    if (best_lag / 2 >= kLagMin && r[best_lag] > 0.0f) {
        std::size_t half = 0;
        const float at_half = peak_near(r, (best_lag + 1) / 2, 1, &half);
        if (half >= kLagMin && at_half >= kFasterPulse * r[best_lag]) best_lag = half;
    }
    const float confidence = std::clamp(evidence(r, best_lag) / 2.5f, 0.0f, 1.0f);

    // The period from the farthest of its multiples that still stands out: a bar's peak
    // places the beat four times as finely as the beat's own.
    float period_lags = refined_lag(r, best_lag);
    for (const std::size_t multiple : {std::size_t{4}, std::size_t{2}}) {
        std::size_t at = 0;
        const float value = peak_near(r, multiple * best_lag, multiple / 2, &at);
        if (value >= 0.5f * r[best_lag] && value > 0.0f) {
            period_lags = refined_lag(r, at) / static_cast<float>(multiple);
            break;
        }
    }
    const float period_s = period_lags * kHopS;
    const float bpm = std::clamp(60.0f / period_s, kMinBpm * 0.98f, kMaxBpm * 1.02f);
    log::debug(kLogTarget,
               "[AutoCorr] best_lag: {}, dt_s: {:.4f}s, period: {:.0f}ms, bpm: {:.1f}, conf: {:.2f}, lag_range: {}-{}",
               best_lag, kHopS, period_s * 1000.0f, bpm, confidence, kLagMin, kLagMax);
    return Estimate{bpm, confidence};
}

} // namespace sivra::audio_analyzer
