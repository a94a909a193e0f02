#pragma once
// Which web pages may open the bridge's WebSocket: any site the user visits could otherwise
// reach a port on 127.0.0.1 and aim the lighting output anywhere, strobe or black out the
// rig. The rule is shared with the frame server (platform/page_origin.hpp).
#include "platform/page_origin.hpp"

namespace sivra::osc_bridge {

inline bool origin_allowed(std::optional<std::string_view> origin) { return platform::page_origin_allowed(origin); }

} // namespace sivra::osc_bridge
