#pragma once
// The MIDI system through RtMidi: the ALSA sequencer where the machine has one, otherwise
// JACK's MIDI (machines without sound hardware run a JACK server instead).
#include <memory>

#include "midi/midi_system.hpp"

namespace sivra::midi {

enum class MidiBackend { AlsaSequencer, Jack };

// The ALSA sequencer when /dev/snd/seq exists, JACK otherwise.
MidiBackend default_backend();

std::unique_ptr<MidiSystem> make_rtmidi_system(MidiBackend backend);

// The process's MIDI system on the default back end, made on first use.
MidiSystem& rtmidi_system();

} // namespace sivra::midi
