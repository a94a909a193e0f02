#pragma once
// Hands mono samples from the real-time audio callback (the one producer) to the capture
// thread (the one consumer) without locks or allocation: 8192 samples, about 170 ms at
// 48000 Hz. Samples that find the ring full are dropped.
#include <cstddef>

#include <boost/lockfree/spsc_queue.hpp>

namespace sivra::audio {

class SampleRing {
public:
    static constexpr std::size_t kCapacity = 8192;

    // Producer side. Returns how many of the samples fitted.
    std::size_t push(const float* samples, std::size_t count) { return queue_.push(samples, count); }
    // Consumer side. Moves up to `max` of the oldest samples to `out`; returns how many.
    std::size_t pop(float* out, std::size_t max) { return queue_.pop(out, max); }
    // Consumer side.
    std::size_t available() const { return queue_.read_available(); }

private:
    boost::lockfree::spsc_queue<float, boost::lockfree::capacity<kCapacity>> queue_;
};

} // namespace sivra::audio
