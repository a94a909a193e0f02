#pragma once
#include "main/command.hpp"

namespace sivra::window_capture {
// start_native_capture_cmd (the stop, status and availability commands are the core's).
void register_commands(CommandRegistry& registry);
}
