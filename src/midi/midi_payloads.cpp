/*
 * Filters raw MIDI messages down to control changes and note-ons, and writes the MIDI records as
 * compact JSON by hand with fmt, using nlohmann::json only to quote names.
 */
#include "midi/midi_payloads.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace sivra::midi {
namespace {

// Names come from the MIDI system and need not be valid UTF-8.
std::string quoted(const std::string& text) {
    // Invalid UTF-8 is replaced instead of throwing, so a badly encoded device name cannot make
    // to_json fail.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::optional<MidiMessagePayload> accept_message(std::span<const std::uint8_t> message) {
    if (message.size() < 3) return std::nullopt;
    const std::uint8_t status = message[0];
    if (status >= 0xF0) return std::nullopt;
    const char* type = nullptr;
    // Example: 0xB3 0x07 0x64 is a cc with control 7 and value 100; 0x90 0x3C 0x00 is a note-on
    // with velocity 0 and is dropped.
    if ((status >> 4) == 0xB)
        type = "cc";
    else if ((status >> 4) == 0x9 && message[2] != 0)
        type = "note";
    else
        return std::nullopt;
    return MidiMessagePayload{status, message[1], message[2], type};
}

std::string to_json(const MidiInitResult& result) {
    std::string devices = "[";
    for (std::size_t i = 0; i < result.devices.size(); ++i) {
        if (i) devices += ',';
        devices += fmt::format(R"({{"id":{},"name":{}}})", result.devices[i].id, quoted(result.devices[i].name));
    }
    devices += ']';
    return fmt::format(R"({{"success":{},"devices":{},"error":{}}})", result.success ? "true" : "false", devices,
                       result.error ? quoted(*result.error) : "null");
}

std::string to_json(const MidiMessagePayload& payload) {
    // status keeps its channel nibble, so 0xB3 is sent as 179.
    return fmt::format(R"({{"status":{},"control":{},"value":{},"message_type":"{}"}})", payload.status,
                       payload.control, payload.value, payload.message_type);
}

} // namespace sivra::midi
