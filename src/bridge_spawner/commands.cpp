/*
 * Registers six synchronous commands that start, stop and query the two bridge children, turning
 * each call's outcome into a command answer; none of them reads the command context.
 */
#include "bridge_spawner/commands.hpp"

#include "bridge_spawner/bridge_spawner.hpp"

namespace sivra::bridge_spawner {
namespace {
// A successful outcome's text comes back JSON-quoted as a string answer; a failed outcome's text
// becomes the call's error answer unchanged.
CommandAnswer answer(const Outcome& o) { return o.ok ? CommandAnswer::string(o.text) : CommandAnswer::error(o.text); }
} // namespace

void register_commands(CommandRegistry& r) {
    using K = CommandKind;
    r.add("spawn_cdj_bridge", K::Sync, [](const CommandContext&) { return answer(spawn_cdj_bridge()); });
    r.add("kill_cdj_bridge", K::Sync, [](const CommandContext&) { return answer(kill_cdj_bridge()); });
    r.add("is_cdj_bridge_spawned", K::Sync,
          [](const CommandContext&) { return CommandAnswer::boolean(is_cdj_bridge_spawned()); });
    r.add("spawn_ndi_bridge", K::Sync, [](const CommandContext&) { return answer(spawn_ndi_bridge()); });
    r.add("kill_ndi_bridge", K::Sync, [](const CommandContext&) { return answer(kill_ndi_bridge()); });
    r.add("is_ndi_bridge_spawned", K::Sync,
          [](const CommandContext&) { return CommandAnswer::boolean(is_ndi_bridge_spawned()); });
}

} // namespace sivra::bridge_spawner
