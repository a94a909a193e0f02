#pragma once
// Capture of the system's own output: the monitor of the default sink, at 48000 Hz in two
// 32-bit float channels, analysed about every 16 ms with the user's beat sensitivity; emits
// `audio-levels` with the beat grid.
#include <optional>
#include <string>

#include "main/app_handle.hpp"
#include "platform/run_flag.hpp"

namespace sivra::screen_audio {

// The thread body. Returns the error that ended the run, or nullopt when it was stopped.
std::optional<std::string> run_system_capture(const AppHandlePtr& app, RunFlag::Token token);

} // namespace sivra::screen_audio
