#pragma once
// The Range request header of media loads: "bytes=first-last", "bytes=first-" and
// "bytes=-suffix". Only single ranges are served; anything else gets the whole file.
#include <cstdint>
#include <string_view>

namespace sivra::shell {

struct RangeRequest {
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    std::uint64_t first = 0; // inclusive
    std::uint64_t last = 0;  // inclusive
    std::uint64_t length() const { return last - first + 1; }
};

// `size` is the full length of the resource.
RangeRequest parse_range(std::string_view header, std::uint64_t size);

} // namespace sivra::shell
