#pragma once
#include "main/command.hpp"

namespace sivra::osc_bridge {

// start_osc_bridge (stop_osc_bridge and is_osc_bridge_running only touch the run flag and
// live with the core commands).
void register_commands(CommandRegistry& registry);

CommandAnswer start_osc_bridge();

} // namespace sivra::osc_bridge
