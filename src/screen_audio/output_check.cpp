/*
 * Opens a sound-server connection per call to count sinks, then turns the outcome into either a
 * yes/no for capture or a text the performer is shown.
 */
#include "screen_audio/output_check.hpp"

#include "audio/pulse_connection.hpp"
#include "platform/log.hpp"

namespace sivra::screen_audio {

std::variant<std::size_t, OutputCheckFailure> count_outputs() {
    try {
        audio::PulseConnection pulse("Tavrilume-Sivra");
        return pulse.sink_count();
    } catch (const audio::PulseNoAnswer& e) {
        // A server that took the connection but did not answer sets no_answer, choosing the "not
        // answering" text below; any other PulseError means no server.
        return OutputCheckFailure{true, e.what()};
    } catch (const audio::PulseError& e) {
        return OutputCheckFailure{false, e.what()};
    }
}

std::variant<bool, std::string> request_permission() {
    const auto outcome = count_outputs();
    if (const auto* failure = std::get_if<OutputCheckFailure>(&outcome)) {
        log::warn(kLogTarget, "[ScreenAudio] Output check failed: {}", failure->reason);
        return std::string(failure->no_answer ? kSoundServerNotAnswering : kNoSoundServer);
    }
    const std::size_t outputs = std::get<std::size_t>(outcome);
    // Zero sinks is not an error text: the command gets false and the warning is only logged.
    if (outputs == 0) {
        log::warn(kLogTarget, "[ScreenAudio] Output check: {}", kNoOutput);
        return false;
    }
    log::info(kLogTarget, "[ScreenAudio] Output check: {} output{} to listen to", outputs, outputs == 1 ? "" : "s");
    return true;
}

} // namespace sivra::screen_audio
