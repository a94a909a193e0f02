#pragma once
#include "main/command.hpp"

namespace sivra::ndi {
// get_ndi_status, update_ndi_config, init_ndi_sender, start_ndi_server, stop_ndi_server.
void register_commands(CommandRegistry& registry);
}
