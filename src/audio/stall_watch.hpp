#pragma once
// Notices a sound server that stopped answering under a running capture. The stream does not
// fail then (the socket stays open); it only goes quiet, and the show would go on without sound
// and without a word. After a quiet spell the server is asked once on the stream's own
// connection: no answer within the connection's deadline makes the capture lost, so the pages
// are told and the capture reconnects once the server answers again. A quiet server that
// answers (a silent or suspended source) is left alone.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "audio/open_capture.hpp"

namespace sivra::audio {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{1500};

    explicit StallWatch(Clock::time_point now = Clock::now()) : since_(now) {}

    // Once per capture cycle: nullopt while all is well, else why the capture is lost.
    std::optional<std::string> check(OpenCapture& capture, Clock::time_point now = Clock::now());
    // After a new opening: its stream starts its own count.
    void reset(Clock::time_point now = Clock::now());

private:
    std::uint64_t seen_ = 0;
    Clock::time_point since_;
};

} // namespace sivra::audio
