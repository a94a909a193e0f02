#pragma once
// Whether the system output can be captured: the sound server answers and has at least one
// output (sink) whose monitor can be recorded. This stands where a desktop with screen-recording
// permissions would ask for the shareable displays; nothing here is a permission, and what the
// user is told says what is missing on this system.
#include <cstddef>
#include <string>
#include <variant>

namespace sivra::screen_audio {

inline constexpr const char* kLogTarget = "tavrilume_sivra::screen_audio";

// Why the server could not be asked: nothing answered the connection at all, or a server took it
// and then did not answer in time (stopped or hung).
struct OutputCheckFailure {
    bool no_answer = false;
    std::string reason;
};

// The number of sinks, or why the server could not tell.
std::variant<std::size_t, OutputCheckFailure> count_outputs();

// What the performer is told when the check cannot reach the server: nothing that a permission
// could grant would help then.
inline constexpr const char* kNoSoundServer = "No PulseAudio server is running: start it and press Start again";
inline constexpr const char* kSoundServerNotAnswering =
    "The PulseAudio server is not answering (it may be stopped or hung): restart it, or wait until it answers, "
    "then press Start again";

// The check's log text when the server answers and has nothing to listen to; the capture's own
// start ends with it too.
inline constexpr const char* kNoOutput = "The sound server has no output (sink) to listen to";

// The output check: logs its outcome and answers whether capture can start (false when there is
// no output), or, when the server cannot be asked, one of the texts above (the command rejects
// with it).
std::variant<bool, std::string> request_permission();

} // namespace sivra::screen_audio
