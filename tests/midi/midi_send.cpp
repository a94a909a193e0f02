// Test equipment: a MIDI controller that other programs can see. Opens a virtual output port
// on the machine's MIDI system (JACK where there is no ALSA sequencer), prints "ready", then
// sends one message per input line, written as hexadecimal bytes ("b0 07 7f"), until end of input.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "midi/rtmidi_system.hpp"

int main(int argc, char** argv) {
    const std::string port = argc > 1 ? argv[1] : "sivra-test-controller";
    const RtMidi::Api api =
        sivra::midi::default_backend() == sivra::midi::MidiBackend::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    try {
        RtMidiOut out(api, "sivra-midi-send");
        out.openVirtualPort(port);
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream fields(line);
            std::vector<unsigned char> bytes;
            unsigned value = 0;
            while (fields >> std::hex >> value) bytes.push_back(static_cast<unsigned char>(value));
            if (!bytes.empty()) out.sendMessage(&bytes);
            std::cout << "sent " << bytes.size() << std::endl;
        }
    } catch (const RtMidiError& e) {
        std::cerr << "sivra-midi-send: " << e.getMessage() << std::endl;
        return 1;
    }
    return 0;
}
