// MIDI input through the real MIDI system (a private JACK server with the dummy driver on
// machines without an ALSA sequencer): a virtual output port plays a controller, and the
// module, the commands and sivra-headless are checked for the events that come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "log_capture.hpp"
#include "main/command.hpp"
#include "midi/commands.hpp"
#include "midi/midi_connections.hpp"
#include "midi/midi_init.hpp"
#include "midi/rtmidi_system.hpp"
#include "midi_server.hpp"
#include "recording_app.hpp"
#include "support/headless_process.hpp"

namespace sivra::midi {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::MidiServer;
using testing::RecordingApp;
using Strings = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

constexpr const char* kSender = "sivra-test-sender";

// What the controller plays: a control change, a note-on, a note-off, a clock byte, a
// note-on with velocity 0, a pitch bend, and last one packet holding two control changes.
const std::vector<Bytes> kPlayed = {{0xB0, 0x07, 0x64}, {0x93, 0x3C, 0x7F}, {0x80, 0x3C, 0x40}, {0xF8},
                                    {0x90, 0x3C, 0x00}, {0xE0, 0x00, 0x40}, {0xB1, 0x08, 0x10, 0xB1, 0x09, 0x20}};
const Strings kExpected = {R"({"status":176,"control":7,"value":100,"message_type":"cc"})",
                           R"({"status":147,"control":60,"value":127,"message_type":"note"})",
                           R"({"status":177,"control":8,"value":16,"message_type":"cc"})",
                           R"({"status":177,"control":9,"value":32,"message_type":"cc"})"};

// Played before a test's own messages, to learn that the route is live (controller 119 on
// channel 16, which nothing else here uses).
const Bytes kMarker = {0xBF, 0x77, 0x00};
const std::string kMarkerPayload = R"({"status":191,"control":119,"value":0,"message_type":"cc"})";

MidiServer& server() {
    static MidiServer instance;
    return instance;
}
std::optional<std::string>& server_problem() {
    static std::optional<std::string> problem;
    return problem;
}

class RtMidiInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_problem() = server().start(); }
    static void TearDownTestSuite() { server().stop(); }

    void SetUp() override {
        if (const auto& problem = server_problem()) {
            if (MidiServer::missing_jackd(*problem)) GTEST_SKIP() << *problem;
            FAIL() << *problem;
        }
        ASSERT_FALSE(disconnect_all());
        // A fresh private server can refuse a client for a moment after it first answered; the
        // sender is made again until the MIDI system lists its port.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        do {
            sender_ = std::make_unique<RtMidiOut>(MidiServer::api(), kSender);
            sender_->openVirtualPort("pads");
            if (sender_listed()) return;
            sender_.reset();
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        FAIL() << "the MIDI system never listed the test's sender";
    }
    void TearDown() override {
        (void)disconnect_all();
        sender_.reset();
    }

    void play(const std::vector<Bytes>& packets) {
        for (const auto& packet : packets) sender_->sendMessage(packet.data(), packet.size());
    }

    // A connection made in JACK carries messages only from a later process cycle on, so what is
    // played at once can be lost. The marker is played until `heard` sees it arrive; what the
    // test plays after that takes the live route. Markers are left out by `without_markers`.
    void play_marker_until(const std::function<bool()>& heard) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!heard() && std::chrono::steady_clock::now() < deadline) {
            play({kMarker});
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(heard()) << "the marker never arrived through the MIDI system";
    }
    static Strings without_markers(Strings payloads) {
        std::erase(payloads, kMarkerPayload);
        return payloads;
    }
    // Waits for `count` messages other than markers (a marker still on its way counts for nothing).
    bool wait_for_own_messages(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (without_markers(app->payloads("midi-message")).size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->wait_for("midi-message", app->payloads("midi-message").size() + 1, 100ms);
        }
        return true;
    }

    static bool sender_listed() {
        RtMidiIn lister(MidiServer::api(), "sivra-test-lister");
        for (unsigned i = 0; i < lister.getPortCount(); ++i)
            if (lister.getPortName(i).rfind(std::string(kSender) + ":pads", 0) == 0) return true;
        return false;
    }

    // Input ports this application has open in the MIDI system right now.
    static int open_input_ports() {
        RtMidiOut lister(MidiServer::api(), "sivra-test-lister");
        int count = 0;
        for (unsigned i = 0; i < lister.getPortCount(); ++i)
            count += lister.getPortName(i).find("tavrilume-vj-input-") != std::string::npos;
        return count;
    }

    // The number of listed devices that are this test's sender; the payload must be a success.
    static int senders_listed(const std::string& payload) {
        const auto result = nlohmann::json::parse(payload);
        EXPECT_TRUE(result["success"].get<bool>()) << payload;
        EXPECT_TRUE(result["error"].is_null()) << payload;
        int count = 0;
        for (const auto& device : result["devices"])
            count += device["name"].get<std::string>().rfind(std::string(kSender) + ":pads", 0) == 0;
        return count;
    }

    CommandAnswer call(const std::string& name) {
        CommandRegistry registry;
        register_commands(registry);
        CommandArgs args(name, nlohmann::json::object());
        return registry.find(name)->body(CommandContext{args, app, "main"});
    }

    LogCapture logs;
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::unique_ptr<RtMidiOut> sender_;
};

TEST_F(RtMidiInput, PassesOnControlChangesAndNoteOnsOnly) {
    EXPECT_EQ(call("init_midi_async").body, "null");
    ASSERT_TRUE(app->wait_for("midi-init-complete", 1, 30s));
    const std::string result = app->payloads("midi-init-complete")[0];
    EXPECT_EQ(senders_listed(result), 1);
    if (MidiServer::api() == RtMidi::UNIX_JACK) {
        EXPECT_EQ(result, R"({"success":true,"devices":[{"id":0,"name":"sivra-test-sender:pads"}],"error":null})");
        EXPECT_EQ(logs.midi(), (Strings{"[MIDI] Starting async initialization with 30s timeout...",
                                        "[MIDI] Background thread starting CoreMIDI init...",
                                        "[MIDI] CoreMIDI initialized successfully",
                                        "[MIDI] Found device 0: sivra-test-sender:pads",
                                        "[MIDI] Connected to: sivra-test-sender:pads", "[MIDI] Listening on 1 devices",
                                        "[MIDI] Emitting init result: success=true"}));
    }
    const int devices = static_cast<int>(nlohmann::json::parse(result)["devices"].size());
    EXPECT_EQ(open_input_ports(), devices);

    play_marker_until([&] { return app->wait_for("midi-message", 1, 0ms); });
    play(kPlayed);
    ASSERT_TRUE(wait_for_own_messages(kExpected.size())) << ::testing::PrintToString(app->payloads("midi-message"));
    EXPECT_EQ(without_markers(app->payloads("midi-message")), kExpected);

    EXPECT_EQ(call("stop_midi_listener").body, "null");
    EXPECT_EQ(logs.midi().back(), "[MIDI] Disconnected " + std::to_string(devices) + " devices");
    EXPECT_EQ(open_input_ports(), 0);
}

TEST_F(RtMidiInput, OverlappingInitialisationsLeaveOneInputPerSource) {
    init_midi_async(app, rtmidi_system());
    init_midi_async(app, rtmidi_system());
    ASSERT_TRUE(app->wait_for("midi-init-complete", 1, 30s));
    ASSERT_TRUE(logs.wait_for("[MIDI] Initialization superseded by a newer one or a disconnect; its result is dropped", 30s));
    const std::string result = app->payloads("midi-init-complete")[0];
    EXPECT_EQ(senders_listed(result), 1);
    EXPECT_EQ(open_input_ports(), static_cast<int>(nlohmann::json::parse(result)["devices"].size()));
    EXPECT_EQ(app->payloads("midi-init-complete").size(), 1u);

    play_marker_until([&] { return app->wait_for("midi-message", 1, 0ms); });
    play({{0xB0, 0x07, 0x64}, {0xB1, 0x08, 0x10, 0xB1, 0x09, 0x20}});
    ASSERT_TRUE(wait_for_own_messages(3));
    std::this_thread::sleep_for(100ms); // room for a duplicate to show up
    EXPECT_EQ(without_markers(app->payloads("midi-message")), (Strings{kExpected[0], kExpected[2], kExpected[3]}));
}

TEST_F(RtMidiInput, WatchdogReportsAnInitialisationStuckInTheMidiSystem) {
    if (MidiServer::api() != RtMidi::UNIX_JACK) GTEST_SKIP() << "needs the private JACK server to freeze";
    const pid_t jackd = server().jackd_pid();
    ASSERT_GT(jackd, 0);
    ASSERT_EQ(::kill(jackd, SIGSTOP), 0);
    init_midi_async(app, rtmidi_system(), 300ms);
    const bool timed_out = app->wait_for("midi-init-complete", 1, 30s);
    ::kill(jackd, SIGCONT);
    ASSERT_TRUE(timed_out);
    EXPECT_EQ(app->payloads("midi-init-complete")[0],
              R"({"success":false,"devices":[],"error":"MIDI initialization timed out (30s) - the MIDI system (ALSA sequencer or JACK server) may be unresponsive"})");
    EXPECT_TRUE(logs.has("[MIDI] CoreMIDI initialization TIMED OUT after 30 seconds", "ERROR"));

    // The stuck initialisation goes on once the system answers, and reports its own outcome.
    ASSERT_TRUE(app->wait_for("midi-init-complete", 2, 60s));
    EXPECT_EQ(senders_listed(app->payloads("midi-init-complete")[1]), 1);
}

TEST_F(RtMidiInput, HeadlessHostReportsMidiAndClosesTheInputsOnShutdown) {
    test::HeadlessProcess host;
    EXPECT_EQ(host.call("init_midi_async"), nlohmann::json::parse(R"({"id":1,"ok":null})"));
    ASSERT_TRUE(host.wait_for_text(R"({"event":"midi-init-complete")", 30s));
    const auto results = host.events("midi-init-complete");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(senders_listed(results[0].dump()), 1);

    const std::string prefix = R"({"event":"midi-message","payload":)";
    play_marker_until([&] { return host.wait_for_text(prefix + kMarkerPayload + "}", 0ms).has_value(); });
    play(kPlayed);
    ASSERT_TRUE(host.wait_for([&](const std::string& l) { return l == prefix + kExpected.back() + "}"; }, 30s))
        << ::testing::PrintToString(host.lines());
    Strings events; // the payloads exactly as written
    for (const auto& line : host.lines())
        if (line.rfind(prefix, 0) == 0) events.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
    EXPECT_EQ(without_markers(events), kExpected);

    // End of input runs the close sequence of `main`, whose MIDI step closes the input.
    EXPECT_EQ(host.finish(), 0);
    const Strings log = host.log_messages();
    const auto at = [&](const std::string& message) { return std::find(log.begin(), log.end(), message); };
    const auto disconnected = at("[tavrilume_sivra::midi][INFO] [MIDI] Disconnected 1 devices");
    ASSERT_NE(disconnected, log.end()) << ::testing::PrintToString(log);
    EXPECT_LT(at("[tavrilume_sivra][INFO] [Shutdown] Stopping MIDI..."), disconnected);
    EXPECT_LT(disconnected, at("[tavrilume_sivra][INFO] [Shutdown] Stopping audio capture..."));
}

} // namespace
} // namespace sivra::midi
