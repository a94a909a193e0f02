/*
 * Collects every command into one registry; because add() replaces an existing name, a module
 * registered later overrides an earlier one that shares a command name.
 */
#include "main/command_table.hpp"

#include "audio/commands.hpp"
#include "bridge_spawner/commands.hpp"
#include "midi/commands.hpp"
#include "ndi/commands.hpp"
#include "osc_bridge/commands.hpp"
#include "window_capture/commands.hpp"

namespace sivra::main {

void register_all_commands(CommandRegistry& registry) {
    register_core_commands(registry);
    bridge_spawner::register_commands(registry);
    midi::register_commands(registry);
    audio::register_commands(registry);
    osc_bridge::register_commands(registry);
    ndi::register_commands(registry);
    window_capture::register_commands(registry);
}

} // namespace sivra::main
