#pragma once
#include "main/command.hpp"

namespace sivra::audio {

// list_audio_devices, start_audio_capture, start_system_audio_capture and
// request_screen_recording_permission.
void register_commands(CommandRegistry& registry);

} // namespace sivra::audio
