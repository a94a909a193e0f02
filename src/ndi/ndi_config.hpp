#pragma once
// The NDI output settings shared by the commands, the status and the frame server.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sivra {
class CommandArgs;
}

namespace sivra::ndi {

inline constexpr const char* kDefaultSourceName = "Tavrilume-SIVRA";
// NDI source names are short; a longer one is refused rather than copied into every status.
inline constexpr std::size_t kMaxSourceNameBytes = 256;

struct NdiConfig {
    std::string name = kDefaultSourceName;
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint32_t frameRate = 60;

    bool operator==(const NdiConfig&) const = default;
};

// Compact JSON with the keys name, width, height, frameRate in this order.
std::string to_json(const NdiConfig& config);

// Decodes the `config` argument of a command: an object with all four keys (others are
// ignored) or an array of exactly four values in field order. Faults are reported through
// `args` as invalid-argument errors naming the record; like a `config` message, the command
// refuses a frame rate of 0 and a name that is blank or longer than kMaxSourceNameBytes.
NdiConfig decode_ndi_config(const CommandArgs& args, std::string_view key, const nlohmann::json& value);

} // namespace sivra::ndi
