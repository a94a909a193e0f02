#pragma once
#include "main/command.hpp"

namespace sivra::main {

// Fills the registry with every command of the program: the core's own and each module's.
void register_all_commands(CommandRegistry& registry);

// The commands whose whole behaviour is the core's (constants, stop commands, beat
// sensitivity, the IPC frame refusal).
void register_core_commands(CommandRegistry& registry);

} // namespace sivra::main
