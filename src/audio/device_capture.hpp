#pragma once
// Capture of one input source (a microphone, a line input or a sink's monitor): the body of
// the "audio-capture" thread. It runs while its run of AUDIO_CAPTURE_RUNNING is current and
// emits `audio-levels` about every 16 ms.
#include <optional>
#include <string>

#include "main/app_handle.hpp"
#include "platform/run_flag.hpp"

namespace sivra::audio {

inline constexpr const char* kLogTarget = "tavrilume_sivra::audio";

// Returns the error that ended the run, or nullopt when it was stopped.
std::optional<std::string> run_capture(const AppHandlePtr& app, const std::string& device_name,
                                       RunFlag::Token token);

} // namespace sivra::audio
