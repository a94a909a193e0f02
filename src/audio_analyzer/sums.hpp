#pragma once
// Float sums with eight running partial sums: a single running sum waits on the latency of
// every addition, which made the reductions cost more than the FFT itself.
#include <cmath>
#include <cstddef>

namespace sivra::audio_analyzer {

template <class Term>
inline float sum_terms(std::size_t n, Term term) {
    float a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
    const std::size_t whole = n / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        a0 += term(i);
        a1 += term(i + 1);
        a2 += term(i + 2);
        a3 += term(i + 3);
        a4 += term(i + 4);
        a5 += term(i + 5);
        a6 += term(i + 6);
        a7 += term(i + 7);
    }
    for (std::size_t i = whole; i < n; ++i) a0 += term(i);
    return ((a0 + a4) + (a1 + a5)) + ((a2 + a6) + (a3 + a7));
}

// The sum of squared rises of `now` over `before` (falls count as 0); `scratch` holds n values.
inline float rise_energy(const float* __restrict now, const float* __restrict before, float* __restrict scratch,
                         std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const float d = now[i] - before[i];
        const float rise = (d + std::fabs(d)) * 0.5f; // max(d, 0) exactly, without a branch
        scratch[i] = rise * rise;
    }
    return sum_terms(n, [scratch](std::size_t i) { return scratch[i]; });
}

inline float sum(const float* x, std::size_t n) {
    return sum_terms(n, [x](std::size_t i) { return x[i]; });
}

} // namespace sivra::audio_analyzer
