#pragma once
// One OSC 1.0 message with at most one argument, and its datagram form.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sivra::osc_bridge {

// No argument, one 32-bit integer, or one 32-bit float.
using OscArgument = std::variant<std::monostate, std::int32_t, float>;

struct OscMessage {
    std::string address;
    OscArgument argument;
    bool operator==(const OscMessage&) const = default;
};

// The datagram: the address and the type tags as OSC-strings (NUL-terminated, padded with
// NULs to a multiple of 4), then the argument big-endian.
std::vector<std::uint8_t> encode_osc_message(std::string_view address, const OscArgument& argument);

} // namespace sivra::osc_bridge
