#pragma once
// One opening of a capture: the connection to the sound server and the record stream on it.
// The stream is always closed before its connection, also when a new opening replaces an old one.
#include <memory>

#include "audio/pulse_capture_stream.hpp"
#include "audio/pulse_connection.hpp"

namespace sivra::audio {

struct OpenCapture {
    std::unique_ptr<PulseConnection> pulse;
    std::unique_ptr<PulseCaptureStream> stream;

    OpenCapture() = default;
    OpenCapture(OpenCapture&& other) noexcept = default;
    OpenCapture& operator=(OpenCapture&& other) noexcept {
        close();
        pulse = std::move(other.pulse);
        stream = std::move(other.stream);
        return *this;
    }
    ~OpenCapture() { close(); }

    void close() {
        stream.reset();
        pulse.reset();
    }
};

} // namespace sivra::audio
