#pragma once
// A record stream on one source, always at 48000 Hz (the server resamples), in 16-bit integer
// or 32-bit float frames with a fragment of about 10 ms. Its read callback runs on the
// PulseAudio main loop's thread and is real-time: it only mixes each frame to mono and pushes
// it into the ring; it never locks, allocates or logs. It notes the first few deliveries in
// fixed slots that the capture thread may read and log.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "audio/pulse_connection.hpp"
#include "audio/sample_ring.hpp"

namespace sivra::audio {

struct CaptureFormat {
    std::uint8_t channels = 2;
    bool float32 = true; // else signed 16-bit
};

// What the first deliveries of a stream looked like.
struct DeliveryNote {
    std::uint32_t frames = 0;
    std::uint32_t shown = 0; // how many of `first` are set
    std::array<float, 4> first{};
};

class PulseCaptureStream {
public:
    static constexpr std::uint32_t kRate = 48000;
    static constexpr std::size_t kNotedDeliveries = 5;

    // Throws PulseError: "build: ..." when the stream cannot be made, PulseNoAnswer when the
    // server does not answer within the connection's deadline, otherwise the reason it could not
    // start.
    PulseCaptureStream(PulseConnection& connection, const std::string& source_name, CaptureFormat format,
                       SampleRing& ring);
    ~PulseCaptureStream();
    PulseCaptureStream(const PulseCaptureStream&) = delete;
    PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

    // The stream or its connection died (for example the server went away).
    bool failed() const { return failed_.load(std::memory_order_acquire) || connection_.failed(); }
    std::string failure_text() const;

    std::uint32_t fragment_frames() const { return fragment_frames_; }
    std::uint64_t deliveries() const { return deliveries_.load(std::memory_order_acquire); }
    // Valid for i < min(deliveries(), kNotedDeliveries).
    const DeliveryNote& note(std::size_t i) const { return notes_[i]; }

    // Mixes interleaved frames to mono and pushes them; public for tests of the mixing.
    static std::size_t mix_to_mono(const void* data, std::size_t bytes, CaptureFormat format, SampleRing& ring,
                                   DeliveryNote* note);

private:
    static void on_read(pa_stream* s, std::size_t bytes, void* self);
    static void on_state(pa_stream* s, void* self);

    PulseConnection& connection_;
    SampleRing& ring_;
    CaptureFormat format_;
    pa_stream* stream_ = nullptr;
    std::uint32_t fragment_frames_ = 0;
    std::atomic<bool> failed_{false};
    std::atomic<int> error_{0};
    std::atomic<std::uint64_t> deliveries_{0};
    std::array<DeliveryNote, kNotedDeliveries> notes_{};
};

} // namespace sivra::audio
