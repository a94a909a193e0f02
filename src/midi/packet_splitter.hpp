#pragma once
// Splits one packet of MIDI bytes, as the MIDI system delivers it, into single messages at
// their status bytes, by the message lengths of MIDI 1.0. Running status is not supported:
// a data byte where a status byte is expected ends the packet. A message cut short by the
// end of the packet is dropped.
#include <cstdint>
#include <span>
#include <vector>

namespace sivra::midi {

std::vector<std::span<const std::uint8_t>> split_packet(std::span<const std::uint8_t> packet);

} // namespace sivra::midi
