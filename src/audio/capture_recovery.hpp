#pragma once
// What a capture thread does when its stream dies (the sound server went away, or the source
// was removed): it tells the pages that the capture is lost, then reopens the same source with
// growing pauses until that works (and tells the pages it is back) or its run is stopped. The
// thread keeps its ring, analyser and sample window across the gap.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "main/app_handle.hpp"
#include "platform/run_flag.hpp"

namespace sivra::audio {

inline constexpr const char* kCaptureLostEvent = "audio-capture-lost";
inline constexpr const char* kCaptureRestoredEvent = "audio-capture-restored";

// Pauses between attempts: `first`, doubled after each failure up to `longest`.
class Backoff {
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration kFirst{250};
    static constexpr Duration kLongest{2000};

    Backoff(Duration first = kFirst, Duration longest = kLongest) : first_(first), longest_(longest), next_(first) {}

    // The pause before the next attempt; the one after it is longer, up to the longest.
    Duration next() {
        const Duration now = next_;
        next_ = std::min(longest_, next_ * 2);
        return now;
    }
    void reset() { next_ = first_; }

private:
    Duration first_, longest_, next_;
};

// `source` is what the page chose ("system-audio" or the device's name).
std::string capture_lost_json(const std::string& source, const std::string& error);
std::string capture_restored_json(const std::string& source);

struct Recovery {
    const AppHandlePtr& app;
    const RunFlag& flag;
    RunFlag::Token token;
    std::string source;
    const char* log_target;
    const char* log_prefix; // "[ScreenAudio]", "[Audio]"
    // Opens the capture again; returns the reason it could not, or nullopt once it runs.
    std::function<std::optional<std::string>()> reopen;
    // Sleeps between attempts; tests pass a fake that records the pauses.
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
};

// Called once the stream died with `error`. Returns true when the capture runs again, false
// when the run was stopped first.
bool recover_capture(const Recovery& r, const std::string& error);

} // namespace sivra::audio
