#include "midi/midi_connections.hpp"

namespace sivra::midi {

GuardedSlot<MidiConnections>& MIDI_CONNECTIONS() {
    static GuardedSlot<MidiConnections> slot;
    return slot;
}

std::optional<std::string> disconnect_all() {
    MidiConnections closing;
    if (!MIDI_CONNECTIONS().with([&](MidiConnections& open) { closing.swap(open); }))
        return std::string(kPoisonedLock);
    closing.clear(); // ports close outside the lock
    return std::nullopt;
}

} // namespace sivra::midi
