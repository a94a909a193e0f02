#include "midi/packet_splitter.hpp"

#include <algorithm>
#include <cstddef>

namespace sivra::midi {
namespace {

// Length of the message that starts with `status`, or 0 for a system-exclusive message,
// which runs up to its end byte.
std::size_t message_length(std::uint8_t status) {
    if (status < 0xF0) {
        const std::uint8_t kind = status >> 4;
        return (kind == 0xC || kind == 0xD) ? 2 : 3;
    }
    switch (status) {
    case 0xF0: return 0;
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    default: // tune request, stray end of exclusive, undefined and real-time bytes
        return 1;
    }
}

} // namespace

std::vector<std::span<const std::uint8_t>> split_packet(std::span<const std::uint8_t> packet) {
    std::vector<std::span<const std::uint8_t>> messages;
    std::size_t at = 0;
    while (at < packet.size()) {
        const std::uint8_t status = packet[at];
        if (status < 0x80) break;
        std::size_t length = message_length(status);
        if (length == 0) {
            const auto end = std::find(packet.begin() + static_cast<std::ptrdiff_t>(at) + 1, packet.end(), 0xF7);
            if (end == packet.end()) break;
            length = static_cast<std::size_t>(end - packet.begin()) + 1 - at;
        }
        if (at + length > packet.size()) break;
        messages.push_back(packet.subspan(at, length));
        at += length;
    }
    return messages;
}

} // namespace sivra::midi
