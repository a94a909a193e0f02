#pragma once
// Who may open the frame server's WebSocket: the application's own pages and the
// development server. A browser always sends Origin; a client without one is not a web
// page and is let in. The text "null" (sandboxed or file pages) is refused.
#include <optional>
#include <string_view>

namespace sivra::ndi {

inline bool origin_allowed(std::optional<std::string_view> origin) {
    if (!origin) return true;
    return *origin == "sivra://localhost" || *origin == "http://localhost:3000" ||
           *origin == "http://127.0.0.1:3000";
}

} // namespace sivra::ndi
