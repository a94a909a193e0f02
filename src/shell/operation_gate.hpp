#pragma once
// Requests from a page reach the core only while its window shows one of the application's
// own pages (the embedded front end, or the page origin chosen at start). Host operations
// (area:operation) are in addition granted by the capability set to some window labels; the
// program's commands are open to every window label.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/app_context.hpp"

namespace sivra::shell {

// "scheme://host[:port]" of a URL, lower-cased; empty when it has no authority.
std::string url_origin(std::string_view url);

// Whether `url` is a page of one of `local_origins` (exact scheme, host and port).
bool is_own_page(std::string_view url, const std::vector<std::string>& local_origins);

// The rejection text, or nothing when the operation may run.
std::optional<std::string> check_operation(const main::Capability& capability, const std::string& label,
                                           std::string_view page_url, const std::vector<std::string>& local_origins,
                                           std::string_view area, std::string_view operation);

} // namespace sivra::shell
