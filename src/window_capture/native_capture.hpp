#pragma once
// The body of a native capture thread: finds the window, runs a stream into a one-picture
// slot and hands the newest picture to the NDI sender at the configured pace while its run
// is the current one.
#include <optional>
#include <string>

#include "platform/run_flag.hpp"
#include "window_capture/capture_config.hpp"

namespace sivra::window_capture::x11 {

inline constexpr const char* kLogTarget = "tavrilume_sivra::window_capture::x11";

// Nothing on a clean stop; the error text when the run ended early. Logs either way.
std::optional<std::string> run_native_capture(const CaptureConfig& config, RunFlag::Token token);

} // namespace sivra::window_capture::x11
