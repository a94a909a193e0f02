#pragma once
// The lighting rules: what a config message, an energy message or a client's goodbye does
// to the run's state, and which OSC leaves when. Each runs with the state lock held.
#include "osc_bridge/bridge_state.hpp"
#include "osc_bridge/incoming_message.hpp"

namespace sivra::osc_bridge {

void apply_config(OscBridgeState& state, const IncomingMessage::Config& config);
void process_energy(OscBridgeState& state, float energy, float bass, float mid, float high);
void blackout_on_disconnect(OscBridgeState& state);

} // namespace sivra::osc_bridge
