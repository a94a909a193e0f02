#pragma once
#include <cstdint>
// The `config` text message of the frame server: a JSON object whose `type` is "config";
// each of name, width, height, frameRate replaces the stored field when it has the right type.
#include <optional>
#include <string>
#include <string_view>

#include "ndi/ndi_config.hpp"

namespace sivra::ndi {

struct ConfigChanges {
    std::optional<std::string> name;
    std::optional<std::uint32_t> width;   // low 32 bits of the value
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> frameRate;
    bool zero_frame_rate = false; // a frameRate whose low 32 bits are 0: not applied
};

// Nothing when the text is not a config message (no error is reported for those).
std::optional<ConfigChanges> parse_config_message(std::string_view text);

void apply(const ConfigChanges& changes, NdiConfig& config);

} // namespace sivra::ndi
