/*
 * Builds mono test audio at 48 kHz: single kick and click sounds, patterns that sum copies of one
 * sound into silence at a fixed tempo, and plain sines.
 */
#include "kick_pattern.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sivra::testing {

namespace {
constexpr double kRate = 48000.0;
}

std::vector<float> kick_sound(float amplitude) {
    // 0.15 s is 7200 samples.
    const std::size_t n = static_cast<std::size_t>(0.15 * kRate);
    std::vector<float> out(n);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch falls linearly from 90 to 50 Hz. The phase is accumulated sample by sample, so
        // the sweep never jumps.
        const double hz = 90.0 - 40.0 * t / 0.15;
        phase += 2.0 * std::numbers::pi * hz / kRate;
        const double fade_in = std::min(1.0, t / 0.002);
        // Holds full level for 30 ms, then falls linearly to zero at 150 ms (0.03 + 0.12).
        const double fade_out = t < 0.03 ? 1.0 : 1.0 - (t - 0.03) / 0.12;
        out[i] = static_cast<float>(amplitude * fade_in * fade_out * std::sin(phase));
    }
    return out;
}

std::vector<float> click_sound(float amplitude) {
    // 480 samples.
    const std::size_t n = static_cast<std::size_t>(0.01 * kRate);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 3000.0 * t) * std::exp(-t / 0.002));
    }
    return out;
}

namespace {
// Starts a sound at offset_s + k × 60 / bpm, rounded to the nearest sample. Overlapping copies
// add, and a copy near the end is cut off at the buffer's length.
std::vector<float> repeat_sound(const std::vector<float>& sound, double bpm, double seconds, double offset_s) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate), 0.0f);
    for (double t = offset_s; t < seconds; t += 60.0 / bpm) {
        const auto start = static_cast<std::size_t>(std::llround(t * kRate));
        for (std::size_t i = 0; i < sound.size() && start + i < out.size(); ++i) out[start + i] += sound[i];
    }
    return out;
}
} // namespace

std::vector<float> kick_pattern(double bpm, double seconds, double offset_s) {
    return repeat_sound(kick_sound(), bpm, seconds, offset_s);
}

std::vector<float> click_pattern(double bpm, double seconds, double offset_s) {
    return repeat_sound(click_sound(), bpm, seconds, offset_s);
}

std::vector<float> tone(double hz, std::size_t samples, float amplitude) {
    std::vector<float> out(samples);
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return out;
}

} // namespace sivra::testing
