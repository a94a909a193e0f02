// Turning a 1080p RGBA frame into BGRA, against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ndi/frame_message.hpp"

namespace {
// 1920 * 1080 pixels at 4 bytes each: 8,294,400 bytes per frame.
constexpr std::size_t kBytes = 1920u * 1080u * 4u;

void BM_RgbaToBgra1080p(benchmark::State& state) {
    std::vector<std::uint8_t> in(kBytes, 0x5A);
    std::vector<std::uint8_t> out(kBytes);
    // DoNotOptimize and ClobberMemory make each iteration's writes to out count as observed, so
    // neither loop can be dropped.
    for (auto _ : state) {
        sivra::ndi::swap_red_blue(in, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Bytes are counted on the input side, so both benchmarks report comparable bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_Memcpy1080p(benchmark::State& state) {
    std::vector<std::uint8_t> in(kBytes, 0x5A);
    std::vector<std::uint8_t> out(kBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
} // namespace

BENCHMARK(BM_RgbaToBgra1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMicrosecond);
