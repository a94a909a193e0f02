#pragma once
// The MIDI system through RtMidi: the ALSA sequencer where the machine has one, otherwise
// JACK's MIDI (machines without sound hardware run a JACK server instead).
#include "midi/midi_system.hpp"

namespace sivra::midi {

// The process's MIDI system; the back end is chosen once, on first use.
MidiSystem& rtmidi_system();

} // namespace sivra::midi
