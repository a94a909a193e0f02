/*
 * Decides from the Origin header whether a page may open a local WebSocket: the packaged page's
 * origin always passes, the two development-server origins pass only in development mode.
 */
#include "platform/page_origin.hpp"

#include <array>
#include <cstdlib>

namespace sivra::platform {

bool development_server_mode() {
#ifdef SIVRA_USE_DEV_SERVER
    return true;
#else
    // Only the exact values "1" or "true" count; "TRUE" or "yes" leave it off.
    const char* v = std::getenv("SIVRA_DEV_SERVER");
    if (!v) return false;
    const std::string_view value(v);
    return value == "1" || value == "true";
#endif
}

bool page_origin_allowed(std::optional<std::string_view> origin, bool development) {
    // A missing header means a non-browser client.
    if (!origin) return true;
    // An opaque "null" origin (sandboxed frames, file pages) is refused like any other.
    if (*origin == "sivra://localhost") return true;
    if (!development) return false;
    static constexpr std::array<std::string_view, 2> kDevelopment = {"http://localhost:3000", "http://127.0.0.1:3000"};
    for (std::string_view allowed : kDevelopment)
        if (*origin == allowed) return true;
    return false;
}

} // namespace sivra::platform
