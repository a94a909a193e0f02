/*
 * Creates and runs a PulseAudio record stream. The constructor holds the main loop's lock while it
 * sets up callbacks, connects to the source and waits for READY or a failure. From then on,
 * on_read drains every delivery on the main loop's thread, mixing it to mono into the ring and
 * noting the first few. on_state records a failure in atomics that the capture thread polls
 * through failed().
 */
#include "audio/pulse_capture_stream.hpp"

#include <cstring>

namespace sivra::audio {

namespace {
// At 48000 Hz a 10 ms fragment is 480 frames, which is 3840 bytes for stereo float32.
constexpr std::uint32_t kFragmentMs = 10;
// A fixed stack buffer lets the read path push in batches of 256 without allocating.
constexpr std::size_t kChunk = 256;

// memcpy reads samples that may be unaligned in the server's buffer. Dividing int16 by 32768 maps
// -32768 to -1.0 and 32767 to about 0.99997.
float sample_at(const unsigned char* p, bool float32) {
    if (float32) {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v) / 32768.0f;
}
} // namespace

// Averages the channels of each whole frame, and a trailing partial frame is ignored. For example,
// 3840 bytes of stereo float32 give 480 frames; a frame of 0.5 and -0.5 gives 0.
std::size_t PulseCaptureStream::mix_to_mono(const void* data, std::size_t bytes, CaptureFormat format,
                                            SampleRing& ring, DeliveryNote* note) {
    const std::size_t sample_bytes = format.float32 ? 4 : 2;
    const std::size_t frame_bytes = sample_bytes * format.channels;
    const std::size_t frames = frame_bytes ? bytes / frame_bytes : 0;
    const auto* p = static_cast<const unsigned char*>(data);
    const float scale = 1.0f / static_cast<float>(format.channels);
    float chunk[kChunk];
    std::size_t filled = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < format.channels; ++c) sum += sample_at(p + f * frame_bytes + c * sample_bytes, format.float32);
        chunk[filled++] = sum * scale;
        // The note keeps the first four mono values of this delivery.
        if (note && f < note->first.size()) note->first[note->shown++] = sum * scale;
        if (filled == kChunk) {
            ring.push(chunk, filled);
            filled = 0;
        }
    }
    if (filled) ring.push(chunk, filled);
    if (note) note->frames = static_cast<std::uint32_t>(frames);
    return frames;
}

PulseCaptureStream::PulseCaptureStream(PulseConnection& connection, const std::string& source_name,
                                       CaptureFormat format, SampleRing& ring)
    : connection_(connection), ring_(ring), format_(format) {
    pa_sample_spec spec{};
    spec.format = format.float32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    spec.rate = kRate;
    spec.channels = format.channels;

    // The lock is held for the whole setup, so the callbacks cannot run before the fields they use
    // exist.
    PulseConnection::Lock lock(connection_);
    stream_ = pa_stream_new(connection_.context(), "Tavrilume-Sivra capture", &spec, nullptr);
    if (!stream_) throw PulseError(std::string("build: ") + pa_strerror(pa_context_errno(connection_.context())));
    pa_stream_set_state_callback(stream_, &PulseCaptureStream::on_state, this);
    pa_stream_set_read_callback(stream_, &PulseCaptureStream::on_read, this);

    // Without a small fragment the server delivers in chunks of up to two seconds.
    pa_buffer_attr attr{};
    // -1 lets the server choose these sizes; only the fragment size is asked for.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentMs * 1000, &spec));
    // PA_STREAM_DONT_MOVE keeps the server from moving the stream to another source when this one
    // goes away. The stream ends instead, which the capture loop treats as lost.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source_name.c_str(), &attr, flags) < 0) {
        const std::string text = pa_strerror(pa_context_errno(connection_.context()));
        // The callbacks are cleared before unref, so nothing can call into an object whose
        // constructor is throwing.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_unref(stream_);
        throw PulseError(text);
    }
    PulseConnection::Deadline until(connection_);
    for (;;) {
        const pa_stream_state_t s = pa_stream_get_state(stream_);
        if (s == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(s) || until.passed()) {
            const std::string text = pa_strerror(pa_context_errno(connection_.context()));
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            // A state that is still good means the deadline passed. That stream is disconnected,
            // and the deadline's fail() reports the timeout before the generic error.
            const bool no_answer = PA_STREAM_IS_GOOD(s);
            if (no_answer) pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            if (no_answer) until.fail();
            throw PulseError(text);
        }
        // Waiting releases the lock until on_state or the deadline signals the loop.
        pa_threaded_mainloop_wait(connection_.loop());
    }
    // The granted fragment, in bytes, is turned into frames; for example, 3840 / 8 gives 480.
    if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_))
        fragment_frames_ = static_cast<std::uint32_t>(got->fragsize / pa_frame_size(&spec));
}

PulseCaptureStream::~PulseCaptureStream() {
    // The lock keeps on_read and on_state from running while the callbacks are cleared and the
    // stream is taken down.
    PulseConnection::Lock lock(connection_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
}

std::string PulseCaptureStream::failure_text() const {
    // A dead connection takes precedence, since its error is the cause of the stream's end.
    if (connection_.failed()) return connection_.failure_text();
    return pa_strerror(error_.load(std::memory_order_relaxed));
}

void PulseCaptureStream::on_state(pa_stream* s, void* self_ptr) {
    auto* self = static_cast<PulseCaptureStream*>(self_ptr);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        // The error is stored before the release store of failed_, so a thread that sees failed()
        // also sees the error.
        self->error_.store(pa_context_errno(pa_stream_get_context(s)), std::memory_order_relaxed);
        self->failed_.store(true, std::memory_order_release);
    }
    // Wakes the constructor's wait on every state change, not only on failure.
    pa_threaded_mainloop_signal(self->connection_.loop(), 0);
}

void PulseCaptureStream::on_read(pa_stream* s, std::size_t, void* self_ptr) {
    auto* self = static_cast<PulseCaptureStream*>(self_ptr);
    // Drains every pending fragment in one call. A failed peek stops the loop early.
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        if (data) { // null data with a size is a hole: nothing to read
            const std::uint64_t n = self->deliveries_.load(std::memory_order_relaxed);
            // Only the first kNotedDeliveries deliveries are noted. The release store after mixing
            // makes a note visible to a thread that reads deliveries().
            DeliveryNote* note = n < kNotedDeliveries ? &self->notes_[n] : nullptr;
            mix_to_mono(data, bytes, self->format_, self->ring_, note);
            self->deliveries_.store(n + 1, std::memory_order_release);
        }
        // Dropped for holes too, or the same hole would be peeked again and again.
        pa_stream_drop(s);
    }
}

} // namespace sivra::audio
