#pragma once
// Host operations (area:operation) are granted by the capability set to some window labels,
// and only while the window shows one of the application's own pages. The program's
// commands are not gated here: every page may invoke them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/app_context.hpp"

namespace sivra::shell {

// "scheme://host[:port]" of a URL, lower-cased; empty when it has no authority.
std::string url_origin(std::string_view url);

// The rejection text, or nothing when the operation may run.
std::optional<std::string> check_operation(const main::Capability& capability, const std::string& label,
                                           std::string_view page_url, const std::vector<std::string>& local_origins,
                                           std::string_view area, std::string_view operation);

} // namespace sivra::shell
