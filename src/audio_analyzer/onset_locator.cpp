/*
 * Builds a 150 Hz low-pass filter and an envelope decay once. For each window it filters the
 * newest samples and tracks a peak-hold envelope of the output. It then walks back from the
 * loudest point to where that envelope last stood below half of it.
 */
#include "audio_analyzer/onset_locator.hpp"

#include <cmath>
#include <numbers>

namespace sivra::audio_analyzer {

namespace {
constexpr double kRate = 48000.0;
constexpr double kCutoffHz = 150.0;
constexpr double kHoldSeconds = 0.02; // longer than half a period of the lowest kick tones
} // namespace

OnsetLocator::OnsetLocator() {
    // Second-order Butterworth low-pass: the kick's body, without hats and snares.
    const double w0 = 2.0 * std::numbers::pi * kCutoffHz / kRate;
    const double alpha = std::sin(w0) / std::numbers::sqrt2; // Q = 1/sqrt(2)
    const double cosw = std::cos(w0);
    const double a0 = 1.0 + alpha;
    b0_ = static_cast<float>((1.0 - cosw) / 2.0 / a0);
    b1_ = static_cast<float>((1.0 - cosw) / a0);
    b2_ = b0_;
    a1_ = static_cast<float>(-2.0 * cosw / a0);
    a2_ = static_cast<float>((1.0 - alpha) / a0);
    // The per-sample decay is exp(-1/960), about 0.99896, so an envelope left alone halves in
    // about 665 samples, near 14 ms at 48 kHz.
    decay_ = static_cast<float>(std::exp(-1.0 / (kHoldSeconds * kRate)));
}

std::optional<std::size_t> OnsetLocator::locate(std::span<const float> window) {
    const std::size_t n = window.size();
    // Only the newest kWindow samples fit envelope_. For 5000 samples the search starts at 904,
    // and the returned index adds this offset back so it indexes the caller's whole span.
    const std::size_t offset = n > kWindow ? n - kWindow : 0;
    const std::size_t len = n - offset;
    // Fewer than 258 samples leave nothing beyond the settling region to search. For example, 200
    // samples give nullopt.
    if (len <= kPreRoll + 1) return std::nullopt;

    float x1 = 0, x2 = 0, y1 = 0, y2 = 0, env = 0;
    std::size_t loudest = kPreRoll;
    for (std::size_t i = 0; i < len; ++i) {
        float x = window[offset + i];
        if (!std::isfinite(x)) x = 0.0f;
        const float y = b0_ * x + b1_ * x1 + b2_ * x2 - a1_ * y1 - a2_ * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        env = std::max(std::fabs(y), env * decay_);
        envelope_[i] = env;
        if (i >= kPreRoll && env > envelope_[loudest]) loudest = i;
    }
    const float half = 0.5f * envelope_[loudest];
    if (!(half > 0.0f)) return std::nullopt;
    std::size_t first = loudest;
    while (first > kPreRoll && envelope_[first - 1] >= half) --first;
    // Reaching the settling region means the burst was already under way when the search began.
    if (first == kPreRoll) return std::nullopt;
    return offset + first;
}

} // namespace sivra::audio_analyzer
