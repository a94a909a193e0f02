// One analysis step against a bare 4096-point FFTW transform, and the audio time the tempo
// needs to come within 1 % on steady kick patterns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <fftw3.h>

#include "audio/sliding_analysis.hpp"
#include "audio_analyzer/audio_analyzer.hpp"
#include "kick_pattern.hpp"

namespace {

void BM_BareFft4096(benchmark::State& state) {
    fftwf_complex* buf = fftwf_alloc_complex(4096);
    fftwf_plan plan = fftwf_plan_dft_1d(4096, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 4096; ++i) buf[i][0] = u(rng), buf[i][1] = 0.0f;
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(buf[7][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(buf);
}
BENCHMARK(BM_BareFft4096);

// Steps over music-like input (kicks plus noise) with full histories, 16 ms of new samples each.
void BM_AnalysisStep(benchmark::State& state) {
    auto audio = sivra::testing::kick_pattern(128.0, 20.0, 0.0);
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (auto& s : audio) s += noise(rng);
    sivra::audio_analyzer::AudioAnalyzer analyzer;
    std::size_t end = 4096;
    for (; end < 48000 * 7; end += 768) analyzer.process_block({audio.data() + end - 4096, 4096}, 768);
    for (auto _ : state) {
        if (end > audio.size()) end = 48000 * 7;
        benchmark::DoNotOptimize(analyzer.process_block({audio.data() + end - 4096, 4096}, 768));
        end += 768;
    }
}
BENCHMARK(BM_AnalysisStep);

// Audio seconds until the reported tempo is within 1 % of the pattern's and stays there.
void BM_TempoLockTime(benchmark::State& state) {
    const double bpm = static_cast<double>(state.range(0));
    const auto audio = sivra::testing::kick_pattern(bpm, 12.0, 0.037);
    double lock_s = -1.0;
    for (auto _ : state) {
        sivra::audio_analyzer::AudioAnalyzer analyzer;
        sivra::audio::SlidingAnalysis sliding(analyzer, 768);
        lock_s = -1.0;
        for (std::size_t i = 0; i + 768 <= audio.size(); i += 768) {
            const auto r = sliding.cycle({audio.data() + i, 768});
            if (!r) continue;
            const bool within = std::fabs(r->bpm - bpm) <= bpm * 0.01;
            if (within && lock_s < 0) lock_s = r->now_ms / 1000.0;
            if (!within) lock_s = -1.0;
        }
    }
    state.counters["lock_s"] = lock_s;
}
BENCHMARK(BM_TempoLockTime)->DenseRange(90, 175, 5)->Arg(128)->Arg(174)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
