#pragma once
// Which web pages may open the bridge's WebSocket. Browsers send the page's origin with the
// handshake; any site the user visits could otherwise reach a port on 127.0.0.1 and aim
// the lighting output anywhere, strobe or black out the rig. Clients that are not browsers
// send no Origin and are accepted.
#include <optional>
#include <string_view>

namespace sivra::osc_bridge {

// `origin` is the header's value, or nullopt when the header is absent.
bool origin_allowed(std::optional<std::string_view> origin);

} // namespace sivra::osc_bridge
