/*
 * Decides whether a request from a page may run. The origin of the page URL must equal one of the
 * local origins exactly. A host operation must also be granted to the window label by the
 * capability set, under the name "area:operation".
 */
#include "shell/operation_gate.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace sivra::shell {

std::string url_origin(std::string_view url) {
    const auto sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return {};
    const auto authority_end = url.find_first_of("/?#", sep + 3);
    std::string origin(url.substr(0, authority_end == std::string_view::npos ? url.size() : authority_end));
    if (origin.size() == sep + 3) return {};
    for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return origin;
}

bool is_own_page(std::string_view url, const std::vector<std::string>& local_origins) {
    const std::string origin = url_origin(url);
    // An empty origin never matches, even if the list were to hold an empty string.
    return !origin.empty() && std::find(local_origins.begin(), local_origins.end(), origin) != local_origins.end();
}

std::optional<std::string> check_operation(const main::Capability& capability, const std::string& label,
                                           std::string_view page_url, const std::vector<std::string>& local_origins,
                                           std::string_view area, std::string_view operation) {
    const std::string name = fmt::format("{}:{}", area, operation);
    // The label check comes first, so a window without the grant gets that message even when it
    // shows a foreign page.
    if (!capability.allows(label, name)) return fmt::format("operation {} not allowed for window {}", name, label);
    if (!is_own_page(page_url, local_origins))
        return fmt::format("operation {} not allowed for page {}", name, page_url);
    return std::nullopt;
}

} // namespace sivra::shell
