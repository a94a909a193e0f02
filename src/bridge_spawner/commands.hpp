/*
 * Declares the hook that adds the bridge commands to a registry.
 */
#pragma once
#include "main/command.hpp"

namespace sivra::bridge_spawner {
void register_commands(CommandRegistry& registry);
}
