#pragma once
// The `config` text message of the frame server: a JSON object whose `type` is "config";
// each of name, width, height, frameRate replaces the stored field when it has the right type.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ndi/ndi_config.hpp"

namespace sivra::ndi {

// A config needs a few hundred bytes; longer text messages end the client's connection.
inline constexpr std::uint64_t kMaxTextMessageBytes = 64 * 1024;

struct ConfigChanges {
    std::optional<std::string> name;
    std::optional<std::uint32_t> width;   // low 32 bits of the value
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> frameRate;
    bool zero_frame_rate = false;                  // a frameRate whose low 32 bits are 0: not applied
    bool blank_name = false;                       // an empty or all-blank name: not applied
    std::optional<std::size_t> oversized_name;     // the length of a name over kMaxSourceNameBytes: not applied
};

// Nothing when the text is not a config message (no error is reported for those). The text
// is read as a stream: only the top-level members are kept, whatever is nested below them
// is skipped, so the cost stays within the text's own size however it is built.
std::optional<ConfigChanges> parse_config_message(std::string_view text);

void apply(const ConfigChanges& changes, NdiConfig& config);

} // namespace sivra::ndi
