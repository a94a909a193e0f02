#pragma once
// Finds where a kick begins inside the analysis window, to a few samples. A kick is detected
// zero to three steps after it starts (the Hann window hides the newest samples), so step
// times alone would quantise kick intervals to whole steps (16 ms), too coarse for a tempo
// within 1 %.
#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace sivra::audio_analyzer {

class OnsetLocator {
public:
    static constexpr std::size_t kWindow = 4096;

    OnsetLocator();

    // Index into `window` (its newest 4096 samples are searched) where the loudest
    // low-frequency burst begins: the first sample of the unbroken stretch around the loudest
    // point whose peak envelope stays above half of that loudest value. Nullopt when the
    // stretch reaches back to the start of the search (no clear onset, e.g. a held bass).
    std::optional<std::size_t> locate(std::span<const float> window);

private:
    static constexpr std::size_t kPreRoll = 256; // the filter settles from rest

    float b0_, b1_, b2_, a1_, a2_;
    float decay_;
    std::array<float, kWindow> envelope_{};
};

} // namespace sivra::audio_analyzer
