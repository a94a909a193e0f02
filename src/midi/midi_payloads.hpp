#pragma once
// The records that MIDI sends to the front end and their compact JSON forms.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sivra::midi {

struct MidiDeviceInfo {
    std::uint32_t id = 0; // the source's position in the system's source list
    std::string name;
};

struct MidiInitResult {
    bool success = false;
    std::vector<MidiDeviceInfo> devices; // empty whenever success is false
    std::optional<std::string> error;    // set exactly when success is false

    static MidiInitResult ok(std::vector<MidiDeviceInfo> devices) { return {true, std::move(devices), std::nullopt}; }
    static MidiInitResult failure(std::string text) { return {false, {}, std::move(text)}; }
};

struct MidiMessagePayload {
    std::uint8_t status = 0;
    std::uint8_t control = 0;
    std::uint8_t value = 0;
    const char* message_type = ""; // "cc" or "note"
};

// The control change or note-on carried by one MIDI message, or nothing for every other
// kind of message (note-off, note-on with velocity 0, pressure, program change, pitch
// bend, system messages) and for messages shorter than three bytes.
std::optional<MidiMessagePayload> accept_message(std::span<const std::uint8_t> message);

std::string to_json(const MidiInitResult& result);
std::string to_json(const MidiMessagePayload& payload);

} // namespace sivra::midi
