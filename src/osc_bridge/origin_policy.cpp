#include "osc_bridge/origin_policy.hpp"

#include <array>

namespace sivra::osc_bridge {

bool origin_allowed(std::optional<std::string_view> origin) {
    if (!origin) return true;
    // The application's own pages (its URL scheme), and the development server. An opaque
    // "null" origin (sandboxed frames, file pages) is refused like any other.
    static constexpr std::array<std::string_view, 3> kAllowed = {
        "sivra://localhost",
        "http://localhost:3000",
        "http://127.0.0.1:3000",
    };
    for (std::string_view allowed : kAllowed)
        if (*origin == allowed) return true;
    return false;
}

} // namespace sivra::osc_bridge
