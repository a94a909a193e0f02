#pragma once
// The script placed into every page and frame before the page's own scripts: it creates
// window.__SIVRA_HOST__ (see docs/host-bridge.md) and sends "_blank" links of the web, mail
// and telephone kinds to the shell's open operation.
#include <string>

namespace sivra::shell {

// Name of the script message handler the page posts its requests to.
inline constexpr const char* kMessageHandler = "sivra";

// The script for a window with this label. `media_base` is the loopback media server's base
// URL ("" when it is not running).
std::string host_script(const std::string& label, const std::string& media_base);

} // namespace sivra::shell
