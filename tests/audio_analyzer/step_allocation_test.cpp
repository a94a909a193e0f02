// Counts heap allocations made while analysis steps run.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <unistd.h>

#include "audio_analyzer/audio_analyzer.hpp"
#include "kick_pattern.hpp"
#include "platform/log.hpp"

namespace {
// Counts allocations made anywhere in this test binary. Relaxed ordering is enough, because only
// the total is compared.
std::atomic<long> allocations{0};
} // namespace

// Replaces global operator new for the whole binary. A zero-size request still takes one byte from
// malloc.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc, so both forms of delete hand it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// A warm-up of 7 s of 768-sample steps fills more than 6 s of history. From then on, each step
// that logs nothing must leave the allocation count unchanged.
TEST(AudioAnalyzer, StepsAllocateOnlyForTheirLogLinesOnceHistoriesAreFull) {
    sivra::log::reset_for_tests();
    const auto dir = std::filesystem::temp_directory_path() / ("sivra-alloc-test-" + std::to_string(::getpid()));
    ASSERT_FALSE(sivra::log::install({dir, "test.log", 40000, false}).has_value());
    std::atomic<long> lines{0};
    sivra::log::set_observer([&](const std::string&) { ++lines; });

    sivra::audio_analyzer::AudioAnalyzer a;
    const auto audio = sivra::testing::kick_pattern(128.0, 12.0, 0.0);
    std::size_t end = 4096;
    for (; end <= 48000 * 7; end += 768) a.process_block({audio.data() + end - 4096, 4096}, 768); // > 6 s of history
    int quiet_steps = 0;
    for (; end <= audio.size(); end += 768) {
        const long lines_before = lines.load(), allocations_before = allocations.load();
        a.process_block({audio.data() + end - 4096, 4096}, 768);
        // Steps that emitted a log line are skipped, because their count includes the formatting.
        if (lines.load() != lines_before) continue; // formatting a log line allocates
        ++quiet_steps;
        EXPECT_EQ(allocations.load(), allocations_before) << "step ending at sample " << end;
    }
    // The last 5 s give about 312 steps. Requiring more than 200 quiet ones keeps the test from
    // passing because every step happened to log.
    EXPECT_GT(quiet_steps, 200);
    sivra::log::set_observer(nullptr);
    sivra::log::reset_for_tests();
}
