/*
 * Declares the hook that adds the MIDI commands to a registry.
 */
#pragma once
#include "main/command.hpp"

namespace sivra::midi {
void register_commands(CommandRegistry& registry);
}
