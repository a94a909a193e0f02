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

// The permission test: logs its outcome and answers whether capture can start.
bool request_permission();

} // namespace sivra::screen_audio
