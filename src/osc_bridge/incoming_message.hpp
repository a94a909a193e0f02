#pragma once
// The JSON text messages a lighting client sends to the bridge, and the strict reader for
// them. A message either parses whole or is refused whole: nothing of a refused message
// may take effect.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sivra::osc_bridge {

// One lighting cue: an OSC address and an optional integer argument.
struct CueConfig {
    std::string address;
    std::optional<std::int32_t> argument;
    bool operator==(const CueConfig&) const = default;
};

// Carried by energy messages; checked for form, otherwise unused.
struct DrumState {
    bool kick = false;
    float kick_intensity = 0.0f;
    bool operator==(const DrumState&) const = default;
};

struct IncomingMessage {
    struct Energy {
        float energy = 0.0f;
        float bass = 0.0f;
        float mid = 0.0f;
        float high = 0.0f;
        std::uint64_t timestamp = 0;
        std::optional<DrumState> drums;
        bool operator==(const Energy&) const = default;
    };
    // Every setting is optional; an absent one leaves the bridge's value unchanged.
    struct Config {
        std::optional<std::string> osc_ip;
        std::optional<std::uint16_t> osc_port;
        std::optional<CueConfig> cue_still;
        std::optional<CueConfig> cue_low;
        std::optional<CueConfig> cue_mid;
        std::optional<CueConfig> cue_high;
        bool operator==(const Config&) const = default;
    };
    std::variant<Energy, Config> body;
};

// Either a message or the reason it was refused.
struct ParsedMessage {
    std::optional<IncomingMessage> message;
    std::string error;
};

// Reads one client text. The rules: exactly one JSON value (surrounding blanks, tabs, CR and
// LF only); an object with exactly one "type" of "energy" or "config", or the array form
// ["energy", ...] / ["config", ...] with every position present and nothing after the last;
// unknown keys ignored at every level, a known key given twice refused; integer fields only
// written as integers and within their range; number fields rounded to the nearest float.
ParsedMessage parse_incoming_message(std::string_view text);

} // namespace sivra::osc_bridge
