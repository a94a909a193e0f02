/*
 * Watches one capture for silence: the stream's delivery count is compared each cycle, and after
 * kQuiet without a change the server is asked once; a PulseError becomes the reason the capture is
 * lost.
 */
#include "audio/stall_watch.hpp"

namespace sivra::audio {

std::optional<std::string> StallWatch::check(OpenCapture& capture, Clock::time_point now) {
    const std::uint64_t delivered = capture.stream->deliveries();
    // Any change in the count restarts the quiet spell.
    if (delivered != seen_) {
        seen_ = delivered;
        since_ = now;
        return std::nullopt;
    }
    if (now - since_ < kQuiet) return std::nullopt;
    // At most one question per quiet spell, whatever the answer.
    since_ = now;
    try {
        (void)capture.pulse->server_info();
    } catch (const PulseError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void StallWatch::reset(Clock::time_point now) {
    seen_ = 0;
    since_ = now;
}

} // namespace sivra::audio
