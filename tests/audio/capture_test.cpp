// Capture end to end: sivra-headless against a real PulseAudio server with a null sink whose
// monitor is the device under test; kicks are played into the sink with pacat.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "audio/pulse_capture_stream.hpp"
#include "audio/pulse_connection.hpp"
#include "headless_process.hpp"

using namespace std::chrono_literals;
using sivra::testing::HeadlessProcess;

namespace {

const std::string kMonitor = "Monitor of SivraTest";
// How long a wait on something that should come soon may take on a busy machine before the
// test gives up; a passing run never waits this long.
constexpr auto kPatience = 30s;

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

    // The index of the n-th matching line from `from` on, waiting for it.
    std::optional<std::size_t> wait_for_nth(std::size_t from, bool (*match)(const std::string&), std::size_t n) {
        std::size_t seen = 0;
        return host_->wait_for([&](const std::string& l) { return match(l) && ++seen >= n; }, kPatience, from);
    }
    // Plays the beats and waits until the capture has analysed them: six kicks back, then two
    // seconds' worth of cycles for the last two and their tail.
    void play_beats_and_wait(std::size_t from) {
        play_beats();
        const auto sixth = wait_for_nth(from, is_kick, 6);
        ASSERT_TRUE(sixth) << count_from(from, is_kick) << " of 8 kicks played came back";
        ASSERT_TRUE(wait_for_nth(*sixth + 1, is_levels, 125)) << "the capture stopped emitting";
    }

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
    const auto listed = host_->wait_for("{\"id\":1,", kPatience);
    ASSERT_TRUE(listed);
    const auto answer = nlohmann::json::parse(host_->lines()[*listed].text);
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    const auto& list = answer["ok"];
    EXPECT_NE(std::find(list.begin(), list.end(), nlohmann::json{{"id", kMonitor}, {"name", kMonitor}}), list.end())
        << answer.dump();

    host_->send(R"({"id":2,"cmd":"start_audio_capture","args":{"deviceName":")" + kMonitor + "\"}}");
    ASSERT_TRUE(host_->wait_for("Starting audio capture on: " + kMonitor, kPatience));
    const auto first = host_->wait_for(is_levels, kPatience);
    ASSERT_TRUE(first) << "no audio-levels event";
    EXPECT_EQ(keys_of(host_->lines()[*first].text), kDeviceKeys);

    const std::size_t before = host_->line_count();
    play_beats_and_wait(before);
    EXPECT_LE(count_from(before, is_kick), 8u) << "of 8 kicks played";
}

TEST_F(Capture, SystemOutputEmitsTheBeatGridAndLocksToTheKicks) {
    host_->send(R"({"id":1,"cmd":"start_system_audio_capture","args":{}})");
    ASSERT_TRUE(host_->wait_for("System audio capture started successfully", kPatience));
    const auto first = host_->wait_for(is_levels, kPatience);
    ASSERT_TRUE(first) << "no audio-levels event";
    EXPECT_EQ(keys_of(host_->lines()[*first].text), kSystemKeys);

    const std::size_t before = host_->line_count();
    play_beats_and_wait(before);
    ASSERT_TRUE(host_->wait_for("[KickLock] Locked!", kPatience, before));

    // The lock finds 120 BPM in audio time (a clock running at window speed would say ~640,
    // and analysing a third of the samples ~180). Playback under load may stretch a few
    // intervals, so one lock at the true tempo is asked for.
    const auto lines = host_->lines();
    std::vector<float> locks;
    for (std::size_t i = before; i < lines.size(); ++i) {
        const auto at = lines[i].text.find("[KickLock] Locked! period=");
        if (at == std::string::npos) continue;
        const auto bpm_at = lines[i].text.find("bpm=", at);
        locks.push_back(std::stof(lines[i].text.substr(bpm_at + 4)));
    }
    EXPECT_TRUE(std::any_of(locks.begin(), locks.end(), [](float b) { return std::fabs(b - 120.0f) <= 2.4f; }))
        << ::testing::PrintToString(locks);
    float last_bpm = 0;
    for (std::size_t i = before; i < lines.size(); ++i)
        if (is_levels(lines[i].text)) last_bpm = nlohmann::json::parse(lines[i].text)["payload"]["bpm"].get<float>();
    EXPECT_NEAR(last_bpm, 120.0f, 12.0f);
}

TEST_F(Capture, UnknownDeviceIsLogged) {
    host_->send(R"({"id":1,"cmd":"start_audio_capture","args":{"deviceName":"x"}})");
    ASSERT_TRUE(host_->wait_for("{\"id\":1,\"ok\":null}", kPatience));
    EXPECT_TRUE(host_->wait_for("[tavrilume_sivra::audio][ERROR] Audio capture error: Device 'x' not found", kPatience));
}

TEST_F(Capture, ServerLossIsToldAndBothRunsComeBackOnTheirOwnWhenTheServerReturns) {
    host_->send(R"({"id":1,"cmd":"start_audio_capture","args":{"deviceName":""}})");
    host_->send(R"({"id":2,"cmd":"start_system_audio_capture","args":{}})");
    ASSERT_TRUE(host_->wait_for("Audio capture started successfully", kPatience));
    ASSERT_TRUE(host_->wait_for("System audio capture started successfully", kPatience));
    ASSERT_TRUE(host_->wait_for(is_levels, kPatience));

    ASSERT_EQ(run_shell("pulseaudio --kill"), 0);
    EXPECT_TRUE(host_->wait_for("[ERROR] Audio capture error: Audio stream error:", kPatience));
    EXPECT_TRUE(host_->wait_for("[ERROR] System audio capture error: Audio stream error:", kPatience));
    const auto lost_system = host_->wait_for(R"({"event":"audio-capture-lost","payload":{"source":"system-audio",)", kPatience);
    const auto lost_device = host_->wait_for(R"({"event":"audio-capture-lost","payload":{"source":"",)", kPatience);
    ASSERT_TRUE(lost_system && lost_device);

    // No new start: the same runs reopen their sources once the server answers again (they may
    // do so while the server is still being set up).
    const std::size_t restarted = host_->line_count();
    ASSERT_EQ(start_test_audio(), 0);
    EXPECT_TRUE(host_->wait_for(R"({"event":"audio-capture-restored","payload":{"source":"system-audio"}})", kPatience));
    EXPECT_TRUE(host_->wait_for(R"({"event":"audio-capture-restored","payload":{"source":""}})", kPatience));
    const auto resumed = host_->wait_for(R"({"event":"audio-capture-restored")", kPatience, restarted);
    ASSERT_TRUE(resumed);
    const auto device_event = host_->wait_for(
        [](const std::string& l) { return is_levels(l) && l.find("beat_tick") == std::string::npos; }, kPatience, *resumed);
    const auto system_event = host_->wait_for(
        [](const std::string& l) { return is_levels(l) && l.find("beat_tick") != std::string::npos; }, kPatience, *resumed);
    EXPECT_TRUE(device_event) << "the device run did not emit again";
    EXPECT_TRUE(system_event) << "the system run did not emit again";
    EXPECT_FALSE(host_->wait_for("Audio capture stopped", 0ms)) << "a run ended instead of reconnecting";
}

TEST_F(Capture, ARestartEndsTheOldRunSoOnlyOneThreadEmits) {
    host_->send(R"({"id":1,"cmd":"start_audio_capture","args":{"deviceName":""}})");
    host_->send(R"({"id":2,"cmd":"start_audio_capture","args":{"deviceName":""}})");
    ASSERT_TRUE(host_->wait_for("{\"id\":2,\"ok\":null}", kPatience));
    const auto stopped = host_->wait_for("[tavrilume_sivra::audio][INFO] Audio capture stopped", kPatience);
    ASSERT_TRUE(stopped) << "the first run did not end";
    const auto first = host_->wait_for(is_levels, kPatience, *stopped);
    ASSERT_TRUE(first);
    // One run emits at most one event per 16 ms cycle; two would emit about twice that. A busy
    // machine only stretches the cycles, so the time 250 events take bounds the runs from below.
    const auto last = wait_for_nth(*first + 1, is_levels, 250);
    ASSERT_TRUE(last) << "the new run stopped emitting";
    const auto lines = host_->lines();
    const auto took = lines[*last].at - lines[*first].at;
    // Lines read in one go arrive together: slack for a second's backlog when the reading began.
    EXPECT_GT(took, 250 * 16ms * 3 / 4) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                        << " ms for 250 events";
}

TEST_F(Capture, StreamsOpenAt48000HzWhateverTheSourceRate) {
    ASSERT_EQ(run_shell("pactl load-module module-null-sink sink_name=sivra_test_44k "
                        "sink_properties=device.description=SivraTest44k rate=44100 channels=2 >/dev/null"),
              0);
    // A 1000 Hz tone at the sink's own rate, until the test stops it: one period is 48 samples
    // at 48000 Hz, and 44.1 if the stream were opened at the source's rate.
    const std::string player_pid = (dir_ / "tone.pid").string();
    ASSERT_EQ(run_shell("setsid bash -c 'sox -q -n -r 44100 -c 2 -b 16 -e signed -t raw - synth 120 sine 1000 "
                        "vol 0.5 | pacat -d sivra_test_44k --raw --rate=44100 --channels=2 --format=s16le' "
                        "</dev/null >/dev/null 2>&1 & echo $! >" +
                        player_pid),
              0);
    std::vector<double> periods;
    {
        sivra::audio::PulseConnection pulse("sivra-test");
        const auto source = pulse.source_by_name("sivra_test_44k.monitor");
        ASSERT_TRUE(source);
        EXPECT_EQ(source->spec.rate, 44100u);
        sivra::audio::SampleRing ring;
        sivra::audio::PulseCaptureStream stream(pulse, source->name, {2, false}, ring);
        // Rising zero crossings of the tone, placed between samples by linear interpolation;
        // samples the ring dropped on a busy machine only spoil the period they fall in.
        std::vector<float> out(sivra::audio::SampleRing::kCapacity);
        float previous = 0;
        double position = 0;
        std::optional<double> last_crossing;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (periods.size() < 2000 && std::chrono::steady_clock::now() < deadline && !stream.failed()) {
            const std::size_t n = ring.pop(out.data(), out.size());
            for (std::size_t i = 0; i < n; ++i, position += 1) {
                const float x = out[i];
                if (previous < 0 && x >= 0 && x - previous > 0.02f) {
                    const double crossing = position - 1 + previous / (previous - x);
                    if (last_crossing) periods.push_back(crossing - *last_crossing);
                    last_crossing = crossing;
                }
                previous = x;
            }
            if (n == 0) std::this_thread::sleep_for(5ms);
        }
    }
    run_shell("kill -- -$(cat " + player_pid + ") 2>/dev/null; pactl unload-module $(pactl list short modules | "
              "awk '/sink_name=sivra_test_44k/ {print $1}') 2>/dev/null; true");
    ASSERT_GE(periods.size(), 2000u) << "the tone did not come back";
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    // The tone's period in the stream's samples: the server resampled to 48000 Hz.
    EXPECT_NEAR(periods[periods.size() / 2], 48.0, 0.5);
}
