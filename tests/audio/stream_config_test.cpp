/*
 * Tests the functions that pick an audio stream configuration from a device's default and its
 * supported ranges, with no device involved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "audio/stream_config.hpp"

using namespace sivra::audio;

// Expected results: a preferred rate inside [min, max] is used, one above it gives max (88200 in
// 44100..48000 gives 48000), and with no preference the range's maximum is taken.
TEST(StreamConfig, ChooseSampleRate) {
    struct Case {
        std::uint32_t min, max;
        std::optional<std::uint32_t> preferred;
        std::uint32_t expected;
    };
    for (const Case c : {Case{44100, 96000, 96000, 96000}, Case{44100, 48000, 88200, 48000},
                         Case{8000, 16000, std::nullopt, 16000}, Case{8000, 44100, std::nullopt, 44100},
                         Case{44100, 44100, 48000, 44100}})
        EXPECT_EQ(choose_sample_rate(c.min, c.max, c.preferred), c.expected) << c.min << ".." << c.max;
}

TEST(StreamConfig, ManyChannelDefaultLooksForStereoFirst) {
    const std::vector<ConfigRange> ranges = {{6, SampleFormat::F32, 44100, 96000},
                                             {1, SampleFormat::I16, 44100, 96000},
                                             {2, SampleFormat::I16, 44100, 96000},
                                             {2, SampleFormat::F32, 44100, 96000}};
    // A six-channel default is not kept: the two-channel F32 range wins over the I16 and mono
    // ones, at the default's 96000 Hz.
    const auto c = choose_config(StreamConfig{6, 96000, SampleFormat::F32}, "", ranges);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->channels, 2);
    EXPECT_EQ(c->format, SampleFormat::F32);
    EXPECT_EQ(c->sample_rate, 96000u);
}

TEST(StreamConfig, FallbacksInOrder) {
    struct Case {
        std::vector<ConfigRange> ranges;
        std::uint16_t channels;
    };
    const std::vector<Case> cases = {
        {{{6, SampleFormat::F32, 48000, 48000}, {2, SampleFormat::I16, 48000, 48000}}, 2},
        {{{6, SampleFormat::F32, 48000, 48000}, {1, SampleFormat::I16, 48000, 48000}}, 1},
        {{{6, SampleFormat::F32, 48000, 48000}, {4, SampleFormat::I16, 48000, 48000}}, 6},
    };
    // Stereo is expected before mono, and with neither the first range's six channels, chosen here
    // over a four-channel range.
    for (const auto& c : cases) {
        const auto got = find_best_config(c.ranges, std::nullopt);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->channels, c.channels);
    }
    // No ranges, or no default and no ranges, gives no configuration.
    EXPECT_FALSE(find_best_config({}, std::nullopt));
    EXPECT_FALSE(choose_config(std::nullopt, "gone", {}));
    // A default with at most two channels is taken as it is.
    const auto stereo = choose_config(StreamConfig{2, 44100, SampleFormat::I16}, "", {});
    ASSERT_TRUE(stereo);
    // The default's own rate is kept, with no ranges to check it against.
    EXPECT_EQ(stereo->sample_rate, 44100u);
}
