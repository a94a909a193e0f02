#pragma once
// main::invoke_handler: receives every command call of every window, decodes its
// arguments, runs it on the UI thread (sync) or on the shared runtime (async), and
// answers it exactly once.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "main/command.hpp"

namespace sivra::main {

struct CommandCall {
    std::string name;
    nlohmann::json args; // the JSON object of camelCase arguments
    std::string window_label;
    // Delivers the answer. Called exactly once, from the UI thread for sync commands and
    // from a runtime thread for async ones; the host marshals it where it must go.
    std::function<void(CommandAnswer)> reply;
};

// The registry of the program's commands, built on first use.
const CommandRegistry& command_registry();

// Returns false, leaving `call` unanswered, when the name is none of the commands.
bool invoke_handler(const CommandRegistry& registry, const AppHandlePtr& app, CommandCall call);
bool invoke_handler(const AppHandlePtr& app, CommandCall call);

// The shell's answer for a name that is not a command.
std::string command_not_found(const std::string& name);

} // namespace sivra::main
