#pragma once
// The script placed into the application's own pages before their own scripts: it creates
// window.__SIVRA_HOST__ (see docs/host-bridge.md) and sends "_blank" links of the web, mail
// and telephone kinds to the shell's open operation. Frames and pages of any other origin
// never get it.
#include <string>
#include <vector>

namespace sivra::shell {

// Name of the script message handler the page posts its requests to.
inline constexpr const char* kMessageHandler = "sivra";

// The script for a window with this label. `media_base` is the loopback media server's base
// URL ("" when it is not running); `own_origins` are the origins whose top-level pages
// receive the host object.
std::string host_script(const std::string& label, const std::string& media_base,
                        const std::vector<std::string>& own_origins);

// The web view's inject-only-into patterns for those origins ("scheme://host/*"). The view's
// patterns cannot name a port, so the script itself also checks the exact origin.
std::vector<std::string> host_script_patterns(const std::vector<std::string>& own_origins);

} // namespace sivra::shell
