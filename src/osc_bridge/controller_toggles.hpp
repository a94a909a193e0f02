#pragma once
// What the bridge believes about the lighting controller's two toggle inputs (blackout and
// strobe hold). The controller keeps its toggles when the bridge stops, so the beliefs live
// as long as the process and pass from one server run to the next; a fresh "off" per run
// would leave the rig dark (or strobing) after the lights are turned off and on again.
//
// Writes happen with the writing run's state lock held. Runs overlap only while clients of
// a stopped run are still connected; the atomics keep those reads and writes well-defined.
#include <atomic>

namespace sivra::osc_bridge {

struct ControllerToggles {
    std::atomic<bool> blackout_active{false};
    std::atomic<bool> strobe_held{false};
};

inline ControllerToggles CONTROLLER_TOGGLES;

} // namespace sivra::osc_bridge
