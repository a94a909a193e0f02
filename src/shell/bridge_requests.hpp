#pragma once
// Requests that pages post to the host bridge: commands, host operations, emitted events
// and event subscriptions. Every request with an id gets exactly one answer.
#include <string>

namespace sivra::shell {

class ShellApp;
class WebWindow;

// UI thread. `message` is the JSON text the page posted.
void handle_bridge_request(ShellApp& app, WebWindow& window, const std::string& message);

} // namespace sivra::shell
