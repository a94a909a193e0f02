/*
 * Builds the datagram for an OSC message with zero or one argument: the address and a type-tag
 * string, each NUL-padded to a multiple of 4 bytes, then a 4-byte big-endian integer or float.
 */
#include "osc_bridge/osc_message.hpp"

#include <bit>

namespace sivra::osc_bridge {
namespace {

void append_osc_string(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    // Always 1 to 4 zeros: a 14-byte address gets 2 (16 bytes in all), and a 16-byte one gets 4
    // (20 bytes in all).
    const std::size_t zeros = 4 - text.size() % 4; // always at least one terminator
    out.insert(out.end(), zeros, 0);
}

void append_big_endian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

std::vector<std::uint8_t> encode_osc_message(std::string_view address, const OscArgument& argument) {
    std::vector<std::uint8_t> out;
    out.reserve(address.size() + 12);
    append_osc_string(out, address);
    if (const auto* i = std::get_if<std::int32_t>(&argument)) {
        append_osc_string(out, ",i");
        append_big_endian(out, static_cast<std::uint32_t>(*i));
    } else if (const auto* f = std::get_if<float>(&argument)) {
        append_osc_string(out, ",f");
        // The float's IEEE bit pattern is sent as an integer.
        append_big_endian(out, std::bit_cast<std::uint32_t>(*f));
    } else {
        append_osc_string(out, ",");
    }
    return out;
}

} // namespace sivra::osc_bridge
