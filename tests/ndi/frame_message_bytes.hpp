#pragma once
#include <cstdint>
#include <vector>

namespace sivra::test {

// Builds a frame message: format byte, width, height (little-endian), pixels.
inline std::vector<std::uint8_t> frame_message(std::uint8_t format, std::uint32_t w, std::uint32_t h,
                                               const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> m{format};
    for (std::uint32_t v : {w, h})
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    m.insert(m.end(), pixels.begin(), pixels.end());
    return m;
}

} // namespace sivra::test
