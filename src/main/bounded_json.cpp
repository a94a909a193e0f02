#include "main/bounded_json.hpp"

#include <string>

namespace sivra::main {

BoundedJson parse_bounded_json(std::string_view text, std::size_t max_depth) {
    BoundedJson out;
    // The parser itself keeps its nesting on the heap; only the tree it builds is at risk.
    // Levels past the limit are discarded as they are read, so the tree never holds them.
    out.value = nlohmann::json::parse(
        text.begin(), text.end(),
        [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (static_cast<std::size_t>(depth) <= max_depth) return true;
            out.too_deep = true;
            return false;
        },
        false);
    return out;
}

std::string too_deep_message(std::size_t max_depth) {
    return "request is nested deeper than " + std::to_string(max_depth) + " levels";
}

} // namespace sivra::main
