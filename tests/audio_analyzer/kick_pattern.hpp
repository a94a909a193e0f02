#pragma once
// Synthetic test audio at 48000 Hz: kick drums, tones, noise.
#include <cstddef>
#include <vector>

namespace sivra::testing {

// A kick: a 150 ms sine falling from 90 to 50 Hz, 2 ms fade-in, linear fade-out.
std::vector<float> kick_sound(float amplitude = 0.9f);

// `seconds` of a steady four-on-the-floor kick pattern, the first kick at `offset_s`.
std::vector<float> kick_pattern(double bpm, double seconds, double offset_s = 0.0);

// A click: 10 ms of a 3 kHz sine decaying with a 2 ms time constant; no low end, so it
// never passes for a kick.
std::vector<float> click_sound(float amplitude = 0.5f);

// `seconds` of a steady click track, the first click at `offset_s`.
std::vector<float> click_pattern(double bpm, double seconds, double offset_s = 0.0);

std::vector<float> tone(double hz, std::size_t samples, float amplitude);

} // namespace sivra::testing
