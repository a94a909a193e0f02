#include "midi/midi_connections.hpp"

#include <atomic>

#include "platform/log.hpp"

namespace sivra::midi {
namespace {

constexpr const char* kTarget = "tavrilume_sivra::midi";

std::atomic<Generation> g_newest{0};
// Written only while MIDI_CONNECTIONS is locked.
std::atomic<Generation> g_stored{0};

} // namespace

GuardedSlot<MidiConnections>& MIDI_CONNECTIONS() {
    static GuardedSlot<MidiConnections> slot;
    return slot;
}

Generation begin_generation() { return g_newest.fetch_add(1) + 1; }
Generation current_generation() { return g_newest.load(); }

bool may_deliver(Generation generation) { return generation == g_newest.load() || generation == g_stored.load(); }

std::optional<std::string> disconnect_all() {
    // First supersede whatever initialisation is running, then empty the slot: an
    // initialisation checks its generation under the slot's lock before storing, so it
    // either stored before this empties the slot or sees that it is superseded.
    begin_generation();
    MidiConnections closing;
    if (!MIDI_CONNECTIONS().with([&](MidiConnections& open) { closing.swap(open); }))
        return std::string(kPoisonedLock);
    if (!closing.empty()) log::info(kTarget, "[MIDI] Disconnected {} devices", closing.size());
    closing.clear(); // ports close outside the lock
    return std::nullopt;
}

SlotOutcome close_earlier(Generation generation) {
    MidiConnections closing;
    bool current = false;
    if (!MIDI_CONNECTIONS().with([&](MidiConnections& open) {
            current = generation == g_newest.load();
            if (current) closing.swap(open);
        }))
        return SlotOutcome::Poisoned;
    closing.clear();
    return current ? SlotOutcome::Done : SlotOutcome::Superseded;
}

SlotOutcome store_if_current(Generation generation, MidiConnections& opened) {
    MidiConnections closing;
    bool current = false;
    if (!MIDI_CONNECTIONS().with([&](MidiConnections& open) {
            current = generation == g_newest.load();
            if (!current) return;
            closing.swap(open);
            open.swap(opened);
            g_stored.store(generation);
        }))
        return SlotOutcome::Poisoned;
    closing.clear();
    return current ? SlotOutcome::Done : SlotOutcome::Superseded;
}

} // namespace sivra::midi
