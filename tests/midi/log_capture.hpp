#pragma once
// The shared log capture, read the way the MIDI tests ask: messages of the MIDI target.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/log_capture.hpp"

namespace sivra::midi::testing {

class LogCapture : public sivra::test::LogCapture {
public:
    // The messages logged under the MIDI target at `level` ("INFO", "WARN", "ERROR"), in order.
    std::vector<std::string> midi(const std::string& level = "INFO") const {
        return messages("tavrilume_sivra::midi", level);
    }

    bool has(const std::string& message, const std::string& level = "INFO") const {
        const auto all = midi(level);
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    bool wait_for(const std::string& message, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return wait_for_ending(message, timeout);
    }
};

} // namespace sivra::midi::testing
