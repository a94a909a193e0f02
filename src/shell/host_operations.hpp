#pragma once
// The host operations granted to the application's own pages (docs/host-bridge.md). The
// capability check has already passed when these run. UI thread.
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/command.hpp"

namespace sivra::shell {

class ShellApp;
class WebWindow;

CommandAnswer run_host_operation(ShellApp& app, WebWindow& caller, std::string_view area, std::string_view operation,
                                 const nlohmann::json& args);

// Window labels are limited to letters, digits and "-/:_".
bool valid_window_label(std::string_view label);

} // namespace sivra::shell
