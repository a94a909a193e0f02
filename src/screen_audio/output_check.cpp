#include "screen_audio/output_check.hpp"

#include "audio/pulse_connection.hpp"
#include "platform/log.hpp"

namespace sivra::screen_audio {

std::variant<std::size_t, std::string> count_outputs() {
    try {
        audio::PulseConnection pulse("Tavrilume-Sivra");
        return pulse.sink_count();
    } catch (const audio::PulseError& e) {
        return std::string(e.what());
    }
}

std::variant<bool, std::string> request_permission() {
    const auto outcome = count_outputs();
    if (const auto* error = std::get_if<std::string>(&outcome)) {
        log::warn(kLogTarget, "Screen recording permission not granted: {}", *error);
        return std::string(kNoSoundServer);
    }
    const std::size_t displays = std::get<std::size_t>(outcome);
    if (displays == 0) {
        log::warn(kLogTarget, "Screen recording permission: no displays available (permission may be denied)");
        return false;
    }
    log::info(kLogTarget, "Screen recording permission granted ({} displays available)", displays);
    return true;
}

} // namespace sivra::screen_audio
