#pragma once
// Which web pages may open the local WebSocket servers (the frame server and the OSC
// bridge). Browsers send the page's origin with the handshake; any site the user visits
// could otherwise reach a port on 127.0.0.1. Clients that are not browsers send no Origin
// and are let in. The development server's origin counts only in development mode.
#include <optional>
#include <string_view>

namespace sivra::platform {

// True when the page is loaded from the development server (SIVRA_DEV_SERVER=1 or true, or
// a build configured to always use it).
bool development_server_mode();

// `origin` is the header's value, or nullopt when the header is absent.
bool page_origin_allowed(std::optional<std::string_view> origin, bool development = development_server_mode());

} // namespace sivra::platform
