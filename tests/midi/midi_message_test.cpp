// What becomes a `midi-message`: packet splitting, the control-change and note-on filter,
// and the payload's JSON form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.hpp"
#include "midi/midi_init.hpp"
#include "midi/midi_payloads.hpp"
#include "midi/packet_splitter.hpp"
#include "recording_app.hpp"

namespace sivra::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies each message split_packet yields into an owned byte vector, so the whole result compares
// with EXPECT_EQ.
std::vector<Bytes> split(const Bytes& packet) {
    std::vector<Bytes> out;
    for (auto m : split_packet(packet)) out.emplace_back(m.begin(), m.end());
    return out;
}

struct SplitCase {
    const char* what;
    Bytes packet;
    std::vector<Bytes> messages;
};

class SplitPacket : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPacket, YieldsTheMessagesAtTheirStatusBytes) {
    EXPECT_EQ(split(GetParam().packet), GetParam().messages) << GetParam().what;
}

// A message starts at each status byte, and data bytes with no status of their own are dropped.
// Program change and channel pressure take one data byte, other channel messages take two, and
// real-time bytes F8 and FE stand alone. F0 runs through F7, F2 takes two data bytes, F1 and F3
// take one, and F6 takes none. An incomplete last message is dropped, and CaseName turns each what
// into the instance name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitPacket,
    ::testing::Values(
        SplitCase{"two control changes", {0xB0, 0x07, 0x64, 0xB0, 0x08, 0x10}, {{0xB0, 0x07, 0x64}, {0xB0, 0x08, 0x10}}},
        SplitCase{"running status is not followed", {0xB0, 0x07, 0x64, 0x08, 0x10}, {{0xB0, 0x07, 0x64}}},
        SplitCase{"data byte first", {0x07, 0x64, 0xB0, 0x07, 0x64}, {}},
        SplitCase{"program and channel pressure take two bytes",
                  {0xC0, 0x05, 0xD1, 0x40, 0x93, 0x3C, 0x7F},
                  {{0xC0, 0x05}, {0xD1, 0x40}, {0x93, 0x3C, 0x7F}}},
        SplitCase{"real-time bytes stand alone", {0xF8, 0xB0, 0x01, 0x02, 0xFE}, {{0xF8}, {0xB0, 0x01, 0x02}, {0xFE}}},
        SplitCase{"system exclusive runs to its end byte",
                  {0xF0, 0x7E, 0x00, 0x06, 0xF7, 0x90, 0x3C, 0x40},
                  {{0xF0, 0x7E, 0x00, 0x06, 0xF7}, {0x90, 0x3C, 0x40}}},
        SplitCase{"system common lengths", {0xF2, 0x01, 0x02, 0xF3, 0x05, 0xF1, 0x10, 0xF6},
                  {{0xF2, 0x01, 0x02}, {0xF3, 0x05}, {0xF1, 0x10}, {0xF6}}},
        SplitCase{"a message cut short is dropped", {0xB0, 0x07, 0x64, 0xB0, 0x08}, {{0xB0, 0x07, 0x64}}},
        SplitCase{"an unterminated exclusive is dropped", {0xF8, 0xF0, 0x01, 0x02}, {{0xF8}}},
        SplitCase{"empty packet", {}, {}}),
    testing::CaseName());

struct FilterCase {
    const char* what;
    Bytes message;
    const char* json; // nullptr: no event
};

class AcceptMessage : public ::testing::TestWithParam<FilterCase> {};

TEST_P(AcceptMessage, KeepsOnlyControlChangesAndNoteOns) {
    const auto payload = accept_message(GetParam().message);
    if (!GetParam().json) {
        // gtest evaluates the streamed text only when the expectation fails, so *payload is
        // dereferenced only when a payload exists, to show what was wrongly accepted.
        EXPECT_FALSE(payload) << GetParam().what << " gave " << to_json(*payload);
        return;
    }
    ASSERT_TRUE(payload) << GetParam().what;
    EXPECT_EQ(to_json(*payload), GetParam().json) << GetParam().what;
}

// Only status nibbles B and 9 pass, a note-on only with nonzero velocity, and only messages of at
// least three bytes. Data bytes are copied unmasked, and bytes past the third are ignored. For
// example, 93 3C 7F gives status 147, control 60, value 127 and type note.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptMessage,
    ::testing::Values(
        FilterCase{"control change", {0xB0, 0x07, 0x64}, R"({"status":176,"control":7,"value":100,"message_type":"cc"})"},
        FilterCase{"note-on, channel 4", {0x93, 0x3C, 0x7F}, R"({"status":147,"control":60,"value":127,"message_type":"note"})"},
        FilterCase{"control change on channel 16 with value 0", {0xBF, 0x7F, 0x00},
                   R"({"status":191,"control":127,"value":0,"message_type":"cc"})"},
        FilterCase{"data bytes above 127 pass as received", {0xB2, 0x80, 0xFF},
                   R"({"status":178,"control":128,"value":255,"message_type":"cc"})"},
        FilterCase{"only the first three bytes count", {0xB0, 0x01, 0x02, 0x03},
                   R"({"status":176,"control":1,"value":2,"message_type":"cc"})"},
        FilterCase{"note-on with velocity 0", {0x90, 0x3C, 0x00}, nullptr},
        FilterCase{"note-off", {0x80, 0x3C, 0x40}, nullptr},
        FilterCase{"key pressure", {0xA0, 0x3C, 0x40}, nullptr},
        FilterCase{"program change", {0xC0, 0x05}, nullptr},
        FilterCase{"channel pressure", {0xD0, 0x05}, nullptr},
        FilterCase{"pitch bend", {0xE0, 0x00, 0x40}, nullptr},
        FilterCase{"clock", {0xF8}, nullptr},
        FilterCase{"song position", {0xF2, 0x01, 0x02}, nullptr},
        FilterCase{"short control change", {0xB0, 0x07}, nullptr}),
    testing::CaseName());

// Keys come out in the order success, devices, error. Device ids are kept as given, gap included,
// and quotes and backslashes in names are escaped.
TEST(MidiInitResultJson, KeepsKeyOrderAndEscapesNames) {
    EXPECT_EQ(to_json(MidiInitResult::ok({{0, "A"}, {2, "Say \"hi\"\\"}})),
              R"({"success":true,"devices":[{"id":0,"name":"A"},{"id":2,"name":"Say \"hi\"\\"}],"error":null})");
    EXPECT_EQ(to_json(MidiInitResult::failure("No MIDI devices found")),
              R"({"success":false,"devices":[],"error":"No MIDI devices found"})");
}

TEST(OnMessage, EmitsOneEventPerAcceptedMessageOfAPacket) {
    auto app = std::make_shared<testing::RecordingApp>();
    // The generation of the newest initialisation may always deliver.
    const MessageContext context{app, "Pad", begin_generation()};
    // A control change, a note-off, a second control change and a clock byte share one packet.
    // on_message filters each split message, so only the two control changes become events.
    const Bytes packet{0xB0, 0x07, 0x64, 0x80, 0x3C, 0x40, 0xB0, 0x08, 0x10, 0xF8};
    for (auto message : split_packet(packet)) on_message(context, 0.0, message);
    EXPECT_EQ(app->payloads("midi-message"),
              (std::vector<std::string>{R"({"status":176,"control":7,"value":100,"message_type":"cc"})",
                                        R"({"status":176,"control":8,"value":16,"message_type":"cc"})"}));
}

} // namespace
} // namespace sivra::midi
