// The initialisation, the watchdog and the disconnect against a scripted MIDI system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "case_name.hpp"
#include "fake_midi_system.hpp"
#include "log_capture.hpp"
#include "main/command.hpp"
#include "midi/commands.hpp"
#include "midi/midi_connections.hpp"
#include "midi/midi_init.hpp"
#include "recording_app.hpp"

namespace sivra::midi {
namespace {

using testing::FakeMidiSystem;
using testing::LogCapture;
using testing::RecordingApp;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using OpenCount = std::map<std::size_t, int>;

// The payload expected for the bytes B0 07 64: status 0xB0 is 176 and value 0x64 is 100.
constexpr const char* kCc = R"({"status":176,"control":7,"value":100,"message_type":"cc"})";
// Logged in place of a result by an initialisation that finds, on finishing, that a stop or a
// newer initialisation came after it.
constexpr const char* kSuperseded = "[MIDI] Initialization superseded by a newer one or a disconnect; its result is dropped";

// Fixture holding a log capture, a recording app that collects emitted events, and every fake
// system a test creates.
class MidiInit : public ::testing::Test {
protected:
    // The process-wide connection slot must clear without a reported problem before each test, so
    // leftovers fail the test at once.
    void SetUp() override { ASSERT_FALSE(disconnect_all()); }
    // Inputs stored in the process-wide slot are closed before their system goes away.
    void TearDown() override { (void)disconnect_all(); }

    // Each system sits behind a unique_ptr, so the returned reference stays valid when systems_
    // grows. All of them outlive TearDown, because closing an open input erases it from its
    // system.
    FakeMidiSystem& fake(Strings sources) {
        systems_.push_back(std::make_unique<FakeMidiSystem>(std::move(sources)));
        return *systems_.back();
    }

    // Runs one initialisation to its outcome and returns its `midi-init-complete` payload.
    std::string run(MidiSystem& system) {
        // Counting the earlier payloads lets one test run several initialisations and pick out
        // only the newest one. If none arrives, the expectation fails and the empty string is
        // returned.
        const auto before = app->payloads("midi-init-complete").size();
        init_midi_async(app, system, 5s);
        EXPECT_TRUE(app->wait_for("midi-init-complete", before + 1));
        const auto all = app->payloads("midi-init-complete");
        return all.size() > before ? all[before] : "";
    }

    // Builds a fresh registry on each call and runs stop_midi_listener's body with empty-object
    // arguments for the main window.
    CommandAnswer stop_command() {
        CommandRegistry registry;
        register_commands(registry);
        CommandArgs args("stop_midi_listener", nlohmann::json::object());
        return registry.find("stop_midi_listener")->body(CommandContext{args, app, "main"});
    }

    LogCapture logs;
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();

private:
    std::vector<std::unique_ptr<FakeMidiSystem>> systems_;
};

// Sources A and B give one listing client, then one client and one input port per source, each
// named after the source's position.
TEST_F(MidiInit, OpensOneInputPerNamedSourceAndReportsThem) {
    FakeMidiSystem& system = fake({"A", "B"});
    EXPECT_EQ(run(system), R"({"success":true,"devices":[{"id":0,"name":"A"},{"id":1,"name":"B"}],"error":null})");
    EXPECT_EQ(system.clients(), (Strings{"tavrilume-vj-list", "tavrilume-vj-0", "tavrilume-vj-1"}));
    EXPECT_EQ(system.ports(), (Strings{"tavrilume-vj-input-0", "tavrilume-vj-input-1"}));
    EXPECT_EQ(logs.midi(), (Strings{"[MIDI] Starting async initialization with 30s timeout...",
                                    "[MIDI] Background thread starting CoreMIDI init...",
                                    "[MIDI] CoreMIDI initialized successfully", "[MIDI] Found device 0: A",
                                    "[MIDI] Found device 1: B", "[MIDI] Connected to: A", "[MIDI] Connected to: B",
                                    "[MIDI] Listening on 2 devices", "[MIDI] Emitting init result: success=true"}));
    EXPECT_EQ(system.open_inputs(), (OpenCount{{0, 1}, {1, 1}}));

    // Sending on position 1 reaches exactly its one input, and the filter turns the control change
    // into one midi-message.
    EXPECT_EQ(system.send(1, {0xB0, 0x07, 0x64}), 1);
    EXPECT_EQ(app->payloads("midi-message"), (Strings{kCc}));
}

// One way an initialisation can fail: the sources to script, the client names that fail to create,
// the positions that refuse connection, the error text expected in the payload, and the exact
// ERROR and WARN logs.
struct FailureCase {
    const char* what;
    Strings sources;
    Strings failing_clients;
    std::vector<std::size_t> refused;
    const char* error;
    Strings errors_logged;
    Strings warnings_logged;
};

class MidiInitFailure : public MidiInit, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MidiInitFailure, ReportsTheFailureAndLeavesNoInputOpen) {
    const FailureCase& c = GetParam();
    FakeMidiSystem& system = fake(c.sources);
    for (const auto& name : c.failing_clients) system.fail_client(name);
    for (auto position : c.refused) system.refuse_connection(position);

    // The error text is spliced into the JSON unescaped, so a case's error must not hold quotes or
    // backslashes.
    EXPECT_EQ(run(system), std::string(R"({"success":false,"devices":[],"error":")") + c.error + "\"}") << c.what;
    EXPECT_TRUE(system.open_inputs().empty()) << c.what;
    EXPECT_EQ(logs.midi("ERROR"), c.errors_logged) << c.what;
    EXPECT_EQ(logs.midi("WARN"), c.warnings_logged) << c.what;
    EXPECT_TRUE(logs.has("[MIDI] Emitting init result: success=false")) << c.what;
}

// A nameless source counts as no source. A failing listing client logs an error, while a failing
// tavrilume-vj-1 fails after A's input opened, closes that input and logs nothing. Refusals on
// every source give one warning per source.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidiInitFailure,
    ::testing::Values(
        FailureCase{"no source", {}, {}, {}, "No MIDI devices found", {}, {}},
        FailureCase{"only a nameless source", {""}, {}, {}, "No MIDI devices found", {}, {}},
        FailureCase{"no listing client",
                    {"A"},
                    {"tavrilume-vj-list"},
                    {},
                    "Failed to initialize MIDI: MIDI support could not be initialized",
                    {"[MIDI] CoreMIDI init failed: MIDI support could not be initialized"},
                    {}},
        FailureCase{"no connection client after one input opened",
                    {"A", "B"},
                    {"tavrilume-vj-1"},
                    {},
                    "Failed to create MIDI input: MIDI support could not be initialized",
                    {},
                    {}},
        FailureCase{"no source accepts a connection",
                    {"A", "B"},
                    {},
                    {0, 1},
                    "Failed to connect to any MIDI device",
                    {},
                    {"[MIDI] Failed to connect to A: error connecting MIDI input port",
                     "[MIDI] Failed to connect to B: error connecting MIDI input port"}}),
    testing::CaseName());

// A refused source is still listed among the devices in the payload. Only the listening count and
// the open inputs drop to the one source that accepted.
TEST_F(MidiInit, OneRefusedSourceDoesNotFailTheOthers) {
    FakeMidiSystem& system = fake({"A", "B"});
    system.refuse_connection(0);
    EXPECT_EQ(run(system), R"({"success":true,"devices":[{"id":0,"name":"A"},{"id":1,"name":"B"}],"error":null})");
    EXPECT_EQ(logs.midi("WARN"), (Strings{"[MIDI] Failed to connect to A: error connecting MIDI input port"}));
    EXPECT_TRUE(logs.has("[MIDI] Listening on 1 devices"));
    EXPECT_EQ(system.open_inputs(), (OpenCount{{1, 1}}));
}

// A nameless source is skipped without shifting ids: B stays device 1, and its input opens on
// position 1.
TEST_F(MidiInit, NamelessSourceKeepsItsPositionAndTheNamedOnesAreOpened) {
    FakeMidiSystem& system = fake({"", "B"});
    EXPECT_EQ(run(system), R"({"success":true,"devices":[{"id":1,"name":"B"}],"error":null})");
    EXPECT_EQ(system.open_inputs(), (OpenCount{{1, 1}}));
    EXPECT_TRUE(logs.has("[MIDI] Connected to: B"));
}

// After the second run each source still has one open input, and a packet on A yields one message,
// not one per run.
TEST_F(MidiInit, ASecondInitialisationReplacesTheInputsOfTheFirst) {
    FakeMidiSystem& system = fake({"A", "B"});
    run(system);
    run(system);
    EXPECT_EQ(system.open_inputs(), (OpenCount{{0, 1}, {1, 1}}));
    system.send(0, {0xB0, 0x07, 0x64});
    EXPECT_EQ(app->payloads("midi-message"), (Strings{kCc}));
}

// An empty system fails with No MIDI devices found and leaves A's input from the first run open. A
// system whose only source refuses fails at connecting, and that failure closes A's input.
TEST_F(MidiInit, AFailureBeforeListingKeepsEarlierInputsAndOneAfterClosesThem) {
    FakeMidiSystem& earlier = fake({"A"});
    run(earlier);

    FakeMidiSystem& empty = fake({});
    EXPECT_EQ(run(empty), R"({"success":false,"devices":[],"error":"No MIDI devices found"})");
    EXPECT_EQ(earlier.open_inputs(), (OpenCount{{0, 1}}));

    FakeMidiSystem& refusing = fake({"B"});
    refusing.refuse_connection(0);
    EXPECT_EQ(run(refusing), R"({"success":false,"devices":[],"error":"Failed to connect to any MIDI device"})");
    EXPECT_TRUE(earlier.open_inputs().empty());
}

// Holding the listing client blocks the initialisation past its 50 ms watchdog, which reports the
// timeout with text naming 30s whatever duration is passed. Releasing the client lets the same
// initialisation finish and emit a second, successful payload.
TEST_F(MidiInit, WatchdogReportsAHungInitialisationAndTheRealOutcomeFollows) {
    FakeMidiSystem& system = fake({"A"});
    system.hold_client("tavrilume-vj-list");
    init_midi_async(app, system, 50ms);
    ASSERT_TRUE(app->wait_for("midi-init-complete", 1));
    EXPECT_EQ(app->payloads("midi-init-complete"),
              (Strings{R"({"success":false,"devices":[],"error":"MIDI initialization timed out (30s) - the MIDI system (ALSA sequencer or JACK server) may be unresponsive"})"}));
    EXPECT_EQ(logs.midi("ERROR"), (Strings{"[MIDI] CoreMIDI initialization TIMED OUT after 30 seconds"}));

    system.release("tavrilume-vj-list");
    ASSERT_TRUE(app->wait_for("midi-init-complete", 2));
    EXPECT_EQ(app->payloads("midi-init-complete")[1], R"({"success":true,"devices":[{"id":0,"name":"A"}],"error":null})");
}

TEST_F(MidiInit, WatchdogStaysSilentWhenTheInitialisationFinishedInTime) {
    FakeMidiSystem& system = fake({"A"});
    // A watchdog long enough for a busy machine to finish the fake's instant initialisation;
    // the wait goes past it.
    init_midi_async(app, system, 2s);
    ASSERT_TRUE(app->wait_for("midi-init-complete", 1));
    // The wait starts after the result came, so it ends at least 500 ms past the 2 s watchdog, by
    // which time a wrongly firing watchdog would have emitted.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(app->payloads("midi-init-complete").size(), 1u);
    EXPECT_TRUE(logs.midi("ERROR").empty());
}

TEST_F(MidiInit, StopDuringAnInitialisationIsNotUndoneByIt) {
    FakeMidiSystem& system = fake({"A", "B"});
    system.hold_client("tavrilume-vj-1"); // the input on A is open, B's is being opened
    init_midi_async(app, system, 5s);
    // wait_until_held guarantees that the thread is blocked inside create_client for B, so A's
    // input is already open.
    ASSERT_TRUE(system.wait_until_held("tavrilume-vj-1"));
    ASSERT_EQ(system.send(0, {0xB0, 0x07, 0x64}), 1);
    EXPECT_EQ(app->payloads("midi-message").size(), 1u) << "inputs deliver while later ones are opened";

    EXPECT_EQ(stop_command().body, "null");
    system.send(0, {0xB0, 0x07, 0x64});
    EXPECT_EQ(app->payloads("midi-message").size(), 1u) << "a stopped initialisation's input stays silent";

    // On release the initialisation finishes B, finds itself superseded, closes both of its inputs
    // and emits no midi-init-complete.
    system.release("tavrilume-vj-1");
    ASSERT_TRUE(logs.wait_for(kSuperseded));
    EXPECT_TRUE(system.open_inputs().empty());
    EXPECT_TRUE(app->payloads("midi-init-complete").empty());
    EXPECT_FALSE(logs.has("[MIDI] Listening on 2 devices"));
}

TEST_F(MidiInit, OfTwoOverlappingInitialisationsOnlyTheNewerKeepsItsInputs) {
    FakeMidiSystem& system = fake({"A", "B"});
    system.hold_client("tavrilume-vj-1");
    init_midi_async(app, system, 5s); // the older: holds its input on A, waits for B
    ASSERT_TRUE(system.wait_until_held("tavrilume-vj-1"));

    // The newer initialisation's creation of tavrilume-vj-1 passes straight through, because the
    // fake holds only the first creation of a name. The newer one therefore finishes while the
    // older stays blocked.
    EXPECT_EQ(run(system), R"({"success":true,"devices":[{"id":0,"name":"A"},{"id":1,"name":"B"}],"error":null})");
    EXPECT_EQ(system.send(0, {0xB0, 0x07, 0x64}), 2) << "both inputs on A are open at this moment";
    EXPECT_EQ(app->payloads("midi-message"), (Strings{kCc})) << "but only one passes the message on";

    system.release("tavrilume-vj-1");
    ASSERT_TRUE(logs.wait_for(kSuperseded));
    // Once the older initialisation drops out, only the newer one's inputs remain, one per source.
    EXPECT_EQ(system.open_inputs(), (OpenCount{{0, 1}, {1, 1}}));
    EXPECT_EQ(app->payloads("midi-init-complete").size(), 1u);
}

TEST_F(MidiInit, WatchdogOfASupersededInitialisationStaysSilent) {
    FakeMidiSystem& system = fake({"A"});
    system.hold_client("tavrilume-vj-list");
    // The stop supersedes the initialisation before its 50 ms watchdog fires. The 200 ms sleep
    // gives the watchdog time to act, and it must stay silent both then and after the release.
    init_midi_async(app, system, 50ms);
    ASSERT_TRUE(system.wait_until_held("tavrilume-vj-list"));
    ASSERT_EQ(stop_command().body, "null");
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(app->payloads("midi-init-complete").empty());
    system.release("tavrilume-vj-list");
    ASSERT_TRUE(logs.wait_for(kSuperseded));
    EXPECT_TRUE(app->payloads("midi-init-complete").empty());
}

TEST_F(MidiInit, StopAnswersNullAndLogsOnlyWhenItClosedSomething) {
    EXPECT_EQ(stop_command().body, "null");
    EXPECT_TRUE(logs.midi().empty());

    FakeMidiSystem& system = fake({"A", "B", "C"});
    run(system);
    const CommandAnswer answer = stop_command();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.body, "null");
    // The count in the log is the number of inputs closed, here one for each of A, B and C.
    EXPECT_EQ(logs.midi().back(), "[MIDI] Disconnected 3 devices");
    EXPECT_TRUE(system.open_inputs().empty());
}

// Poisoning the process-wide slot cannot be undone, so this runs in a child process.
TEST(MidiPoisonedSlot, StopAndInitialisationReportThePoisonedLock) {
    // The threadsafe style re-executes the test binary for the child, so the child starts without
    // the threads and slot state left by earlier tests in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only the child's exit code, so every check is folded into one boolean. The
    // child leaves by std::_Exit, which skips destructors and atexit handlers.
    EXPECT_EXIT(
        {
            try {
                // Throwing out of the slot's with() callback poisons its lock, and the exception
                // is swallowed so that only the poisoned state remains.
                MIDI_CONNECTIONS().with([](MidiConnections&) { throw std::runtime_error("holder failed"); });
            } catch (const std::runtime_error&) {
            }
            auto app = std::make_shared<RecordingApp>();
            CommandRegistry registry;
            register_commands(registry);
            CommandArgs args("stop_midi_listener", nlohmann::json::object());
            const CommandAnswer stopped = registry.find("stop_midi_listener")->body(CommandContext{args, app, "main"});
            FakeMidiSystem system({"A"});
            init_midi_async(app, system, 5s);
            const bool reported = app->wait_for("midi-init-complete", 1);
            const bool as_expected =
                !stopped.ok && stopped.body == "poisoned lock: another task failed inside" && reported &&
                app->payloads("midi-init-complete")[0] ==
                    R"({"success":false,"devices":[],"error":"poisoned lock: another task failed inside"})" &&
                system.open_inputs().empty();
            std::_Exit(as_expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace sivra::midi
