#pragma once
// Who may open the frame server's WebSocket: the application's own pages (and the
// development server in development mode); clients without an Origin are not web pages.
#include "platform/page_origin.hpp"

namespace sivra::ndi {

inline bool origin_allowed(std::optional<std::string_view> origin) { return platform::page_origin_allowed(origin); }

} // namespace sivra::ndi
