#pragma once
// Whether the system output can be captured: the sound server answers and has at least one
// output (sink). This stands where a desktop with screen-recording permissions would ask for
// the shareable displays; the count of sinks is reported as the count of displays.
#include <cstddef>
#include <string>
#include <variant>

namespace sivra::screen_audio {

inline constexpr const char* kLogTarget = "tavrilume_sivra::screen_audio";

// The number of sinks, or the server's error text.
std::variant<std::size_t, std::string> count_outputs();

// What the performer is told when no sound server answers at all: nothing that a permission
// could grant would help then.
inline constexpr const char* kNoSoundServer = "No PulseAudio server is running: start it and press Start again";

// The permission test: logs its outcome and answers whether capture can start, or, when no
// sound server answers, the text above (the command rejects with it).
std::variant<bool, std::string> request_permission();

} // namespace sivra::screen_audio
