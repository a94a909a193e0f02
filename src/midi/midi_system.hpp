#pragma once
// The MIDI system as the initialisation sees it: clients that list the sources, and input
// ports opened on a client and connected to one source. The RtMidi back end serves the
// application; tests put a scripted one in its place.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_connections.hpp"

namespace sivra::midi {

// Called on the MIDI system's own thread with each packet of bytes an input receives.
using PacketHandler = std::function<void(std::span<const std::uint8_t> packet)>;

class MidiClient {
public:
    virtual ~MidiClient() = default;
    // The system's current list of sources, in source order; a source without a display
    // name has an empty entry.
    virtual std::vector<std::string> source_names() = 0;
};

enum class InputFailure { CreatingPort, ConnectingPort };

struct OpenedInput {
    std::unique_ptr<MidiConnection> connection; // set on success
    InputFailure failure = InputFailure::CreatingPort;
};

class MidiSystem {
public:
    virtual ~MidiSystem() = default;

    // A new client of the MIDI system, or nullptr when none can be created.
    virtual std::unique_ptr<MidiClient> create_client(const std::string& name) = 0;

    // Creates the input port `port_name` on `client` and connects it to the source at
    // `source`. The connection owns the client; on failure the client is disposed.
    virtual OpenedInput open_input(std::unique_ptr<MidiClient> client, std::size_t source,
                                   const std::string& port_name, PacketHandler on_packet) = 0;
};

} // namespace sivra::midi
