#include "audio_analyzer/onset_tempo.hpp"

#include <algorithm>
#include <cmath>

#include "audio_analyzer/log_target.hpp"
#include "audio_analyzer/sums.hpp"
#include "platform/log.hpp"

namespace sivra::audio_analyzer {

OnsetTempo::OnsetTempo() : prev_spectrum_low_(kBins, 0.0f), centred_(kMaxHistory, 0.0f) {}

std::optional<OnsetTempo::Estimate> OnsetTempo::step(std::span<const float> mag, float dt_s, float now_ms) {
    const float flux_sq = rise_energy(mag.data() + 6, prev_spectrum_low_.data() + 6, centred_.data(), 341 - 6 + 1);
    std::copy(mag.begin(), mag.begin() + kBins, prev_spectrum_low_.begin());
    history_.push(std::sqrt(flux_sq));
    if (!(dt_s > 0.0f)) return std::nullopt; // a step that brought no new samples
    const auto limit = static_cast<std::size_t>(std::floor(6.0f / dt_s));
    history_.keep_newest(std::min(limit, kMaxHistory));

    if (!(now_ms - last_autocorr_ms_ > 500.0f)) return std::nullopt;
    last_autocorr_ms_ = now_ms;

    const std::size_t count = history_.size();
    const auto lag_min = static_cast<std::size_t>(std::floor(0.34285715f / dt_s));
    const auto lag_max = std::min(count / 2, static_cast<std::size_t>(std::floor(0.6666667f / dt_s)));
    if (count < 100 || !(lag_min < lag_max)) return std::nullopt;

    // Oldest first, less the mean, in one contiguous run.
    for (std::size_t j = 0; j < count; ++j) centred_[j] = history_[j];
    const float m = sum(centred_.data(), count) / static_cast<float>(count);
    for (std::size_t j = 0; j < count; ++j) centred_[j] -= m;

    std::size_t best_lag = lag_min;
    float best_c = 0.0f;
    const float* o = centred_.data();
    for (std::size_t lag = lag_min; lag < lag_max; ++lag) {
        const float c =
            sum_terms(count - lag, [o, lag](std::size_t j) { return o[j] * o[j + lag]; }) / static_cast<float>(count - lag);
        if (c > best_c) {
            best_c = c;
            best_lag = lag;
        }
    }
    const float period_s = dt_s * static_cast<float>(best_lag);
    const float bpm = std::clamp(period_s > 0.0f ? 60.0f / period_s : 120.0f, 90.0f, 175.0f);
    const float confidence = std::clamp(best_c / (m * m + 0.0001f), 0.0f, 1.0f);
    log::debug(kLogTarget,
               "[AutoCorr] best_lag: {}, dt_s: {:.4f}s, period: {:.0f}ms, bpm: {:.1f}, conf: {:.2f}, lag_range: {}-{}",
               best_lag, dt_s, period_s * 1000.0f, bpm, confidence, lag_min, lag_max);
    return Estimate{bpm, confidence};
}

} // namespace sivra::audio_analyzer
