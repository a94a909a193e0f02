#pragma once
// The MIDI system the tests run against. Where the application would use JACK (no ALSA
// sequencer), a private JACK server with the dummy driver is started for this test
// process, so that no other MIDI source or test can interfere; it is stopped again at the
// end. Where the ALSA sequencer exists, that is used as it is.
#include <memory>
#include <optional>
#include <string>

#include <RtMidi.h>

#include "background_process.hpp"
#include "midi/rtmidi_system.hpp"

namespace sivra::midi::testing {

class MidiServer {
public:
    // Starts what is needed; on failure returns why (the test then skips or fails).
    std::optional<std::string> start();
    void stop();

    // The private JACK server's process, or -1.
    pid_t jackd_pid() const { return jackd_ ? jackd_->pid() : -1; }

    static RtMidi::Api api() {
        return default_backend() == MidiBackend::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    }

    // Whether the cause given by start() means that JACK is simply not installed.
    static bool missing_jackd(const std::string& why) { return why.rfind("no jackd", 0) == 0; }

private:
    std::unique_ptr<BackgroundProcess> jackd_;
};

} // namespace sivra::midi::testing
