#pragma once
// MIDI_CONNECTIONS: the open MIDI input connections, behind their own lock. Destroying a
// connection closes its port.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/guarded_slot.hpp"

namespace sivra::midi {

class MidiConnection {
public:
    virtual ~MidiConnection() = default;
};

using MidiConnections = std::vector<std::unique_ptr<MidiConnection>>;

GuardedSlot<MidiConnections>& MIDI_CONNECTIONS();

// Closes every open input. Returns the error text when the slot cannot be used.
std::optional<std::string> disconnect_all();

} // namespace sivra::midi
