#pragma once
// Installs the log once per test program (into a temporary folder, not on stdout) and keeps
// the bridge's lines for the tests to look at.
#include <string>
#include <vector>

namespace sivra::osc_bridge::testing {

// The messages (text after "[LEVEL] ") of the bridge's lines since the last clear, with the
// level in front: "INFO [OSC Bridge] ...".
std::vector<std::string> bridge_lines();
void clear_lines();
// True when some captured line contains `fragment`.
bool logged(const std::string& fragment);

} // namespace sivra::osc_bridge::testing
