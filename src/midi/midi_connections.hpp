#pragma once
// MIDI_CONNECTIONS: the open MIDI input connections, behind their own lock. Destroying a
// connection closes its port.
//
// Generations: every initialisation and every disconnect takes a new generation number.
// An initialisation may keep the inputs it opened only while its generation is still the
// newest, so a stop that arrives while it is opening inputs is not undone by it, and of
// two overlapping initialisations only the later one keeps its inputs.
#include <cstdint>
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

// Closes every open input and supersedes any initialisation still running. Returns the
// error text when the slot cannot be used.
std::optional<std::string> disconnect_all();

using Generation = std::uint64_t;

// Starts a new generation (for a new initialisation) and returns it.
Generation begin_generation();
// The newest generation.
Generation current_generation();

// Whether an input opened by `generation` may pass messages on: it belongs to the newest
// initialisation, or to the one whose inputs are the stored ones. Inputs of a superseded
// initialisation stay silent for the short time until they are closed.
bool may_deliver(Generation generation);

enum class SlotOutcome { Done, Superseded, Poisoned };

// Closes the inputs stored so far, if `generation` is still the newest.
SlotOutcome close_earlier(Generation generation);

// Stores `opened` as the open inputs (closing whatever the slot held) if `generation` is
// still the newest. On any other outcome `opened` is left with the caller.
SlotOutcome store_if_current(Generation generation, MidiConnections& opened);

} // namespace sivra::midi
