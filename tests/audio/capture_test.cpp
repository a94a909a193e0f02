// Capture end to end: sivra-headless against a real PulseAudio server with a null sink whose
// monitor is the device under test; kicks are played into the sink with pacat.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "headless_process.hpp"

using namespace std::chrono_literals;
using sivra::testing::HeadlessProcess;

namespace {

const std::string kMonitor = "Monitor of SivraTest";

int run_shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 ready, 3 no PulseAudio installed, else failure.
int start_test_audio() { return run_shell(std::string(SIVRA_SOURCE_DIR) + "/scripts/start-test-audio.sh >/dev/null"); }

std::vector<std::string> keys_of(const std::string& event_line) {
    const auto j = nlohmann::ordered_json::parse(event_line);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.at("payload").items()) keys.push_back(k);
    return keys;
}

bool is_levels(const std::string& l) { return l.rfind("{\"event\":\"audio-levels\"", 0) == 0; }
bool is_kick(const std::string& l) { return is_levels(l) && l.find("\"kick\":true") != std::string::npos; }

const std::vector<std::string> kDeviceKeys = {"bass", "mid", "high", "energy", "kick", "kick_intensity", "click",
                                              "click_intensity"};
const std::vector<std::string> kSystemKeys = {"bass",         "mid",      "high",           "energy",
                                              "kick",         "kick_intensity", "click",    "click_intensity",
                                              "beat_tick",    "beat_time_ms",   "bpm",      "next_beat_time_ms",
                                              "beat_phase",   "now_ms"};

class Capture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() / ("sivra-capture-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        status_ = start_test_audio();
        if (status_ != 0) return;
        // Eight kicks at 120 BPM, stereo 16-bit.
        const std::string kick = (dir_ / "kick.wav").string();
        beats_ = (dir_ / "beats.wav").string();
        run_shell("sox -n -r 48000 -c 2 -b 16 " + kick + " synth 0.15 sine 90-50 fade q 0.002 0.15 0.12 vol 0.9");
        run_shell("sox " + kick + " " + beats_ + " pad 0 0.35 repeat 7");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    void SetUp() override {
        if (status_ == 3) GTEST_SKIP() << "PulseAudio is not installed (no pulseaudio binary): capture not tested";
        ASSERT_EQ(status_, 0) << "scripts/start-test-audio.sh failed";
        ASSERT_EQ(start_test_audio(), 0); // a test may have restarted the server
        host_ = std::make_unique<HeadlessProcess>(dir_ / ("data-" + std::to_string(++runs_)));
    }
    void TearDown() override { host_.reset(); }

    void play_beats() { ASSERT_EQ(run_shell("pacat -d sivra_test --file-format=wav " + beats_), 0); }

    std::size_t count_from(std::size_t from, bool (*match)(const std::string&)) const {
        std::size_t n = 0;
        const auto lines = host_->lines();
        for (std::size_t i = from; i < lines.size(); ++i) n += match(lines[i].text);
        return n;
    }

    static inline std::filesystem::path dir_;
    static inline std::string beats_;
    static inline int status_ = -1;
    static inline int runs_ = 0;
    std::unique_ptr<HeadlessProcess> host_;
};

} // namespace

TEST_F(Capture, MonitorIsListedOpenedByNameAndKicksComeBack) {
    host_->send(R"({"id":1,"cmd":"list_audio_devices","args":{}})");
    const auto listed = host_->wait_for("{\"id\":1,", 5s);
    ASSERT_TRUE(listed);
    const auto answer = nlohmann::json::parse(host_->lines()[*listed].text);
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    const auto& list = answer["ok"];
    EXPECT_NE(std::find(list.begin(), list.end(), nlohmann::json{{"id", kMonitor}, {"name", kMonitor}}), list.end())
        << answer.dump();

    host_->send(R"({"id":2,"cmd":"start_audio_capture","args":{"deviceName":")" + kMonitor + "\"}}");
    ASSERT_TRUE(host_->wait_for("Starting audio capture on: " + kMonitor, 5s));
    const auto first = host_->wait_for(is_levels, 5s);
    ASSERT_TRUE(first) << "no audio-levels event";
    EXPECT_EQ(keys_of(host_->lines()[*first].text), kDeviceKeys);

    const std::size_t before = host_->line_count();
    play_beats();
    std::this_thread::sleep_for(300ms);
    const std::size_t kicks = count_from(before, is_kick);
    EXPECT_GE(kicks, 6u) << "of 8 kicks played";
    EXPECT_LE(kicks, 8u);
}

TEST_F(Capture, SystemOutputEmitsTheBeatGridAndLocksToTheKicks) {
    host_->send(R"({"id":1,"cmd":"start_system_audio_capture","args":{}})");
    ASSERT_TRUE(host_->wait_for("System audio capture started successfully", 5s));
    const auto first = host_->wait_for(is_levels, 5s);
    ASSERT_TRUE(first) << "no audio-levels event";
    EXPECT_EQ(keys_of(host_->lines()[*first].text), kSystemKeys);

    const std::size_t before = host_->line_count();
    play_beats();
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(count_from(before, is_kick), 6u);
    ASSERT_TRUE(host_->wait_for("[KickLock] Locked!", 1s, before));

    // The tempo is 120 BPM in audio time (a clock running at window speed would say ~640).
    const auto lines = host_->lines();
    float bpm = 0;
    for (std::size_t i = before; i < lines.size(); ++i)
        if (is_levels(lines[i].text)) bpm = nlohmann::json::parse(lines[i].text)["payload"]["bpm"].get<float>();
    EXPECT_NEAR(bpm, 120.0f, 3.0f);
}

TEST_F(Capture, UnknownDeviceIsLogged) {
    host_->send(R"({"id":1,"cmd":"start_audio_capture","args":{"deviceName":"x"}})");
    ASSERT_TRUE(host_->wait_for("{\"id\":1,\"ok\":null}", 5s));
    EXPECT_TRUE(host_->wait_for("[tavrilume_sivra::audio][ERROR] Audio capture error: Device 'x' not found", 5s));
}

TEST_F(Capture, ServerLossEndsTheRunsWithAnErrorAndALaterStartWorks) {
    host_->send(R"({"id":1,"cmd":"start_audio_capture","args":{"deviceName":""}})");
    host_->send(R"({"id":2,"cmd":"start_system_audio_capture","args":{}})");
    ASSERT_TRUE(host_->wait_for("Audio capture started successfully", 5s));
    ASSERT_TRUE(host_->wait_for("System audio capture started successfully", 5s));
    ASSERT_TRUE(host_->wait_for(is_levels, 5s));

    ASSERT_EQ(run_shell("pulseaudio --kill"), 0);
    EXPECT_TRUE(host_->wait_for("[ERROR] Audio capture error: Audio stream error:", 5s));
    EXPECT_TRUE(host_->wait_for("[ERROR] System audio capture error: Audio stream error:", 5s));

    ASSERT_EQ(start_test_audio(), 0);
    const std::size_t restarted = host_->line_count();
    host_->send(R"({"id":3,"cmd":"start_audio_capture","args":{"deviceName":""}})");
    ASSERT_TRUE(host_->wait_for("Audio capture started successfully", 5s, restarted));
    const auto event = host_->wait_for(is_levels, 5s, restarted);
    ASSERT_TRUE(event) << "no events after the restart";
    EXPECT_EQ(keys_of(host_->lines()[*event].text), kDeviceKeys);
}
