/*
 * Runs the headless host as a child process and checks its request/answer protocol line by line.
 * HeadlessProcess sends requests either as command calls that return the parsed answer object, or
 * as raw text lines whose replies are found with wait_for_text. finish() is expected to return 0,
 * and afterwards log_messages() gives the logged lines in order. The tests cover exact answers and
 * error texts, refusal of over-deep JSON, clamping of the beat sensitivity value, recovery from
 * malformed lines, and the start-up log lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/headless_process.hpp"

using sivra::test::HeadlessProcess;
using nlohmann::json;

// Each answer carries either an "ok" or an "err" member. The error texts are compared in full, so
// any change in their wording breaks these cases.
TEST(HeadlessCommands, AnswersCarryTheCommandsJsonAndErrorTexts) {
    HeadlessProcess p;
    struct Case {
        const char* cmd;
        json args;
        const char* key; // "ok" or "err"
        json value;
    };
    // Command names match exactly. The capitalised name and the name with a trailing space both
    // get "not found", and that text repeats the name unchanged, which is why it shows two spaces.
    const std::vector<Case> cases = {
        {"is_system_audio_available", json::object(), "ok", true},
        {"is_native_capture_available_cmd", json::object(), "ok", true},
        {"stop_ndi_sender", json::object(), "ok", nullptr},
        {"stop_osc_bridge", json::object(), "ok", "OSC Bridge stop requested"},
        {"is_osc_bridge_running", json::object(), "ok", false},
        {"get_native_capture_status", json::object(), "ok",
         json::parse(R"({"running":false,"fps":0,"frameCount":0,"available":true})")},
        {"send_ndi_frame", json{{"rgbaData", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}, "err",
         "Use WebSocket connection instead of IPC for frames"},
        {"send_ndi_frame", json{{"rgbaData", {1, 2, 3, 4}}, {"width", -1}, {"height", 1}}, "err",
         "invalid args `width` for command `send_ndi_frame`: invalid value: integer `-1`, expected u32"},
        {"send_ndi_frame", json{{"width", 1}, {"height", 1}}, "err", "command send_ndi_frame missing required key rgbaData"},
        {"set_beat_sensitivity", json::object(), "err", "command set_beat_sensitivity missing required key sensitivity"},
        {"set_beat_sensitivity", json{{"sensitivity", "loud"}}, "err",
         "invalid args `sensitivity` for command `set_beat_sensitivity`: invalid type: string \"loud\", expected f32"},
        {"Is_ndi_available", json::object(), "err", "command Is_ndi_available not found"},
        {"is_ndi_available ", json::object(), "err", "command is_ndi_available  not found"},
    };
    for (const auto& c : cases) {
        json answer = p.call(c.cmd, c.args);
        // This is ASSERT rather than EXPECT, so a missing key ends the test before answer[c.key]
        // is read.
        ASSERT_TRUE(answer.contains(c.key)) << c.cmd << " " << answer.dump();
        EXPECT_EQ(answer[c.key], c.value) << c.cmd << " " << c.args.dump();
    }
    EXPECT_EQ(p.finish(), 0);
}

// Both requests nest 100000 levels, well past the 128 limit. The first one's id can still be read,
// so its refusal carries id 7. In the second the id itself is too deep, so the refusal carries a
// null id.
TEST(HeadlessCommands, RequestsNestedTooDeepAreRefusedWithAnErrorLine) {
    HeadlessProcess p;
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    p.send_raw(R"({"id":7,"cmd":"get_ndi_status","args":{"x":)" + deep + "}}");
    p.send_raw(R"({"id":)" + deep + R"(,"cmd":"get_ndi_status"})");
    const std::string refusal = R"("err":"request is nested deeper than 128 levels"})";
    EXPECT_TRUE(p.wait_for_text(R"({"id":7,)" + refusal));
    EXPECT_TRUE(p.wait_for_text(R"({"id":null,)" + refusal));
    // Nesting within the limit still reaches the command, and the process is still there.
    const std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_EQ(p.call("set_beat_sensitivity", json::parse(R"({"sensitivity":)" + fine + "}"))["err"],
              "invalid args `sensitivity` for command `set_beat_sensitivity`: invalid type: sequence, expected f32");
    EXPECT_EQ(p.finish(), 0);
}

// All three requests fail argument checks: a missing key, a null, and an integer where a string is
// expected. The log is then searched to show that no capture work was started.
TEST(HeadlessCommands, StartAudioCaptureWithABadDeviceNameChangesNothing) {
    HeadlessProcess p;
    const std::vector<std::pair<json, std::string>> cases = {
        {json::object(), "command start_audio_capture missing required key deviceName"},
        {json{{"deviceName", nullptr}},
         "invalid args `deviceName` for command `start_audio_capture`: invalid type: null, expected a string"},
        {json{{"deviceName", 5}},
         "invalid args `deviceName` for command `start_audio_capture`: invalid type: integer `5`, expected a string"},
    };
    for (const auto& [args, error] : cases) EXPECT_EQ(p.call("start_audio_capture", args)["err"], error) << args.dump();
    ASSERT_EQ(p.finish(), 0);
    // No capture thread was started and the run flag was never touched.
    for (const auto& m : p.log_messages()) {
        EXPECT_EQ(m.find("audio-capture"), std::string::npos) << m;
        EXPECT_EQ(m.find("Starting audio capture"), std::string::npos) << m;
    }
}

// The five values are logged in order as 5.0, 0.0, 2.0, 4.5 and 3.1. So 7 is clamped down to 5 and
// -1 up to 0, and 3.14159 is printed with one decimal. The log prefix is matched exactly.
TEST(HeadlessCommands, BeatSensitivityIsClampedAndLoggedWithOneDecimal) {
    HeadlessProcess p;
    for (json v : {json(7), json(-1), json(2), json(4.5), json(3.14159)}) EXPECT_EQ(p.call("set_beat_sensitivity", {{"sensitivity", v}})["ok"], nullptr);
    ASSERT_EQ(p.finish(), 0);
    std::vector<std::string> logged;
    for (const auto& m : p.log_messages())
        if (m.find("Beat sensitivity") != std::string::npos) logged.push_back(m);
    const std::string prefix = "[tavrilume_sivra::screen_audio][INFO] [ScreenAudio] Beat sensitivity set to: ";
    EXPECT_EQ(logged, (std::vector<std::string>{prefix + "5.0", prefix + "0.0", prefix + "2.0", prefix + "4.5", prefix + "3.1"}));
}

TEST(HeadlessCommands, MalformedRequestLinesGetAnErrorAndTheHostCarriesOn) {
    HeadlessProcess p;
    p.send_raw("this is not json");
    p.send_raw(R"({"id":9})");
    // Only one error with a null id is awaited. The next request and call then show that the host
    // still answers after the malformed lines.
    ASSERT_TRUE(p.wait_for_text(R"({"id":null,"err":)").has_value());
    p.send_raw(R"({"id":10,"cmd":"is_ndi_available","window":5})");
    // A "window" field that is not a string is refused, but the request's id is still echoed.
    ASSERT_TRUE(p.wait_for_text(R"({"id":10,"err":"request \"window\" must be a string"})").has_value());
    EXPECT_TRUE(p.call("is_ndi_available")["ok"].is_boolean());
    EXPECT_EQ(p.finish(), 0);
}

TEST(HeadlessStartup, LogsTheStartUpLinesInFormatToStdoutAndTheLogFile) {
    HeadlessProcess p;
    ASSERT_EQ(p.finish(), 0);
    auto messages = p.log_messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], "[tavrilume_sivra][INFO] Tavrilume-Sivra starting up...");
    EXPECT_EQ(messages[1], "[tavrilume_sivra][INFO] [Startup] Starting CDJ Bridge...");
    // No bridge script anywhere near a fresh temp folder: a warning, and start-up goes on.
    // The warning names the folders this build looks in.
    const std::filesystem::path exe_dir = std::filesystem::path(SIVRA_HEADLESS_PATH).parent_path();
    const std::string not_found = "[tavrilume_sivra][WARN] [Startup] CDJ Bridge: CDJ bridge not found (looked for "
                                  "cdj-bridge.cjs in " +
                                  (exe_dir.parent_path() / "share" / "tavrilume-sivra" / "bridges").string() + "/";
    // rfind(not_found, 0) == 0 is a starts-with test, because the warning continues past the
    // folder part of the message.
    auto warn = std::find_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.rfind(not_found, 0) == 0; });
    ASSERT_NE(warn, messages.end());
    // The OSC bridge line must come directly after the CDJ warning, so start-up carries on past
    // the missing bridge.
    EXPECT_EQ(*(warn + 1), "[tavrilume_sivra][INFO] [Startup] OSC Bridge available (user-enabled via settings)");

    std::ifstream in(p.log_file());
    std::string first;
    std::getline(in, first);
    // Each log file line has a 22-character prefix before the same text that went to stdout. The
    // checks only pin its opening '[' and the '-' at offset 5.
    ASSERT_GE(first.size(), 22u);
    EXPECT_EQ(first.substr(22), messages[0]);
    EXPECT_EQ(first[0], '[');
    EXPECT_EQ(first.substr(5, 1), "-");
}
