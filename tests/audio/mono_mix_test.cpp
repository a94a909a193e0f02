/*
 * Tests PulseCaptureStream::mix_to_mono, which takes a byte count and a channel format, pushes one
 * averaged sample per frame into a SampleRing and returns the frame count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/pulse_capture_stream.hpp"
#include "audio/sample_ring.hpp"

using namespace sivra::audio;

TEST(MonoMix, AveragesEachFrameOverItsChannels) {
    SampleRing ring;
    const float stereo[] = {0.5f, -0.5f, 1.0f, 0.5f};
    DeliveryNote note;
    // Bytes are passed, not samples: 16 bytes of two-channel float are 2 frames, (0.5 - 0.5) / 2 =
    // 0 and (1.0 + 0.5) / 2 = 0.75.
    EXPECT_EQ(PulseCaptureStream::mix_to_mono(stereo, sizeof stereo, {2, true}, ring, &note), 2u);
    const std::int16_t ints[] = {16384, 16384, -32768, -32768};
    // Integer frames come out divided by 32768: 16384 gives 0.5 and -32768 gives -1.0.
    EXPECT_EQ(PulseCaptureStream::mix_to_mono(ints, sizeof ints, {2, false}, ring, nullptr), 2u);
    std::vector<float> out(8);
    ASSERT_EQ(ring.pop(out.data(), out.size()), 4u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.75f);
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(out[3], -1.0f);
    EXPECT_EQ(note.frames, 2u);
    EXPECT_EQ(note.shown, 2u);
}

TEST(MonoMix, SamplesThatFindTheRingFullAreDropped) {
    SampleRing ring;
    std::vector<float> mono(SampleRing::kCapacity + 100, 0.25f);
    // The return counts every frame, kCapacity + 100, though the ring keeps only kCapacity of
    // them.
    EXPECT_EQ(PulseCaptureStream::mix_to_mono(mono.data(), mono.size() * sizeof(float), {1, true}, ring, nullptr),
              mono.size());
    EXPECT_EQ(ring.available(), SampleRing::kCapacity);
}
