#pragma once
// Reading request texts from a page or a pipe without trusting their shape: JSON nested
// deeper than any request needs is refused before a tree of it exists, because copying,
// printing or destroying such a tree recurses once per level and overflows the stack.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sivra::main {

inline constexpr std::size_t kMaxRequestDepth = 128;

struct BoundedJson {
    nlohmann::json value; // discarded when the text is not JSON; cut at the limit when too deep
    bool too_deep = false;
};

BoundedJson parse_bounded_json(std::string_view text, std::size_t max_depth = kMaxRequestDepth);

// The refusal text for a request nested too deep.
std::string too_deep_message(std::size_t max_depth = kMaxRequestDepth);

} // namespace sivra::main
