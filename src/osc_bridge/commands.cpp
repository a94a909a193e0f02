/*
 * Registers start_osc_bridge as an async command. A start first claims the run flag with
 * try_start, then launches the server with the claimed token.
 */
#include "osc_bridge/commands.hpp"

#include <fmt/format.h>

#include "main/process_state.hpp"
#include "osc_bridge/bridge_constants.hpp"
#include "osc_bridge/server.hpp"
#include "platform/log.hpp"

namespace sivra::osc_bridge {

CommandAnswer start_osc_bridge() {
    // One compare-and-swap: of two overlapping starts exactly one launches a server.
    const auto token = OSC_BRIDGE_RUNNING.try_start();
    // A start that loses the claim gets this text and launches nothing.
    if (!token) return CommandAnswer::string("OSC Bridge already running");
    log::info(kLogTarget, "[OSC Bridge] Starting...");
    // The server receives the token won by this start.
    spawn_server(OSC_BRIDGE_PORT, *token);
    return CommandAnswer::string(fmt::format("OSC Bridge started on port {}", OSC_BRIDGE_PORT));
}

void register_commands(CommandRegistry& registry) {
    registry.add("start_osc_bridge", CommandKind::Async, [](const CommandContext&) { return start_osc_bridge(); });
}

} // namespace sivra::osc_bridge
