// A sound server that takes the connection and then answers nothing (stopped, or hung): every
// wait of the core's PulseAudio layer ends at its deadline and says so, far sooner than
// libpulse's own half-minute reply timeout; the output check tells the user that the server is
// not answering, or that it has no output; and a capture whose server stalls mid-show is told
// lost and comes back when the server answers again. Each test runs on a PulseAudio server of
// its own (the process's PULSE_SERVER points at it).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/open_capture.hpp"
#include "audio/pulse_capture_stream.hpp"
#include "audio/pulse_connection.hpp"
#include "audio/sample_ring.hpp"
#include "audio/stall_watch.hpp"
#include "private_pulse_server.hpp"
#include "support/headless_process.hpp"

using namespace std::chrono_literals;
using sivra::audio::PulseConnection;
using sivra::audio::PulseNoAnswer;
using sivra::audio::StallWatch;
using sivra::test::HeadlessProcess;
using sivra::testing::PrivatePulseServer;

namespace {

// How long a wait on something that should come soon may take on a busy machine; a passing run
// never waits this long.
constexpr auto kPatience = 30s;
// libpulse gives up on an unanswered request after 30 s by itself: an answer well before that
// is the deadline's doing.
constexpr auto kWellBeforeLibpulse = 20s;

class StalledServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<PrivatePulseServer>();
        if (!server_->ready()) {
            if (server_->problem() == "pulseaudio is not installed") GTEST_SKIP() << server_->problem();
            FAIL() << server_->problem();
        }
    }
    void TearDown() override {
        host_.reset();
        server_.reset();
    }
    std::unique_ptr<PrivatePulseServer> server_;
    std::unique_ptr<HeadlessProcess> host_;
};

struct StallCase {
    const char* name;
    // Does what is tested against the (by then stopped) server; `before` ran while it answered.
    std::function<void(std::unique_ptr<PulseConnection>&)> before;
    std::function<void(std::unique_ptr<PulseConnection>&)> stalled;
};

TEST_F(StalledServer, EveryWaitEndsAtItsDeadlineAndSaysTheServerDidNotAnswer) {
    sivra::audio::SampleRing ring;
    const StallCase cases[] = {
        {"connect", [](auto&) {},
         [](auto& c) { c = std::make_unique<PulseConnection>("sivra-test", 500ms); }},
        {"query", [](auto& c) { c = std::make_unique<PulseConnection>("sivra-test", 500ms); },
         [](auto& c) { (void)c->sources(); }},
        {"stream", [](auto& c) { c = std::make_unique<PulseConnection>("sivra-test", 500ms); },
         [&ring](auto& c) { sivra::audio::PulseCaptureStream s(*c, "sivra_private.monitor", {2, true}, ring); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<PulseConnection> connection;
        k.before(connection);
        server_->stall();
        const auto began = std::chrono::steady_clock::now();
        try {
            k.stalled(connection);
            ADD_FAILURE() << "a stopped server answered";
        } catch (const PulseNoAnswer& e) {
            EXPECT_STREQ(e.what(), "the sound server did not answer within 0.5 s");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not told as no answer: " << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - began, kWellBeforeLibpulse);
        connection.reset();
        server_->resume();
        // The server is itself again: the next case starts from an answering one.
        ASSERT_NO_THROW(PulseConnection("sivra-test").server_info());
    }
}

TEST_F(StalledServer, TheOutputCheckSaysWhatIsWrongOnThisSystem) {
    host_ = std::make_unique<HeadlessProcess>();
    host_->send_raw(R"({"id":1,"cmd":"request_screen_recording_permission","args":{}})");
    ASSERT_TRUE(host_->wait_for_text(R"({"id":1,"ok":true})", kPatience));

    ASSERT_EQ(server_->pactl("unload-module module-null-sink"), 0);
    host_->send_raw(R"({"id":2,"cmd":"request_screen_recording_permission","args":{}})");
    ASSERT_TRUE(host_->wait_for_text(R"({"id":2,"ok":false})", kPatience));
    EXPECT_TRUE(host_->wait_for_text("[WARN] [ScreenAudio] Output check: The sound server has no output (sink) to listen to", 0ms));

    server_->stall();
    host_->send_raw(R"({"id":3,"cmd":"request_screen_recording_permission","args":{}})");
    const auto answered = host_->wait_for_text(R"({"id":3,"err":"The PulseAudio server is not answering)", kPatience);
    ASSERT_TRUE(answered) << [&] {
        std::string all;
        for (const auto& line : host_->lines()) all += line + "\n";
        return all;
    }();
    for (const auto& line : host_->lines()) EXPECT_EQ(line.find("creen recording"), std::string::npos) << line;
}

TEST_F(StalledServer, ACaptureWhoseServerStallsIsToldLostAndComesBackWhenItAnswers) {
    host_ = std::make_unique<HeadlessProcess>();
    host_->send_raw(R"({"id":1,"cmd":"start_audio_capture","args":{"deviceName":"Monitor of SivraPrivate"}})");
    host_->send_raw(R"({"id":2,"cmd":"start_system_audio_capture","args":{}})");
    ASSERT_TRUE(host_->wait_for_text("Audio capture started successfully", kPatience));
    ASSERT_TRUE(host_->wait_for_text("System audio capture started successfully", kPatience));
    ASSERT_TRUE(host_->wait_for_text(R"({"event":"audio-levels")", kPatience));

    server_->stall();
    const auto lost_system =
        host_->wait_for_text(R"({"event":"audio-capture-lost","payload":{"source":"system-audio",)", kPatience);
    const auto lost_device =
        host_->wait_for_text(R"({"event":"audio-capture-lost","payload":{"source":"Monitor of SivraPrivate",)", kPatience);
    ASSERT_TRUE(lost_system && lost_device) << "a stalled server went unnoticed";
    EXPECT_TRUE(host_->wait_for_text("did not answer within", 0ms));

    const std::size_t resumed_at = host_->lines().size();
    server_->resume();
    EXPECT_TRUE(host_->wait_for_text(R"({"event":"audio-capture-restored","payload":{"source":"system-audio"}})",
                                kPatience, resumed_at));
    EXPECT_TRUE(host_->wait_for_text(
        R"({"event":"audio-capture-restored","payload":{"source":"Monitor of SivraPrivate"}})", kPatience, resumed_at));
    const auto restored = host_->wait_for_text(R"({"event":"audio-capture-restored")", kPatience, resumed_at);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(host_->wait_for_text(R"({"event":"audio-levels")", kPatience, *restored)) << "no levels after the stall";
}

// A capture whose source delivers nothing while its server answers (a suspended output, a line
// with nothing on it) is kept: after each quiet spell the watch asks the server, and only a server
// that does not answer makes the capture lost. The device capture opens its source by name, the
// system capture the default output's monitor; both keep one watch of this kind.
TEST_F(StalledServer, AQuietCaptureIsKeptWhileItsServerAnswersAndLostOnceItDoesNot) {
    // A suspended output's monitor delivers nothing, however long the stream stays open.
    ASSERT_EQ(server_->pactl("suspend-sink sivra_private 1"), 0);
    for (const char* source : {"sivra_private.monitor", "@DEFAULT_MONITOR@"}) {
        SCOPED_TRACE(source);
        sivra::audio::SampleRing ring;
        sivra::audio::OpenCapture capture;
        capture.pulse = std::make_unique<PulseConnection>("sivra-test");
        capture.stream = std::make_unique<sivra::audio::PulseCaptureStream>(*capture.pulse, source,
                                                                            sivra::audio::CaptureFormat{2, true}, ring);
        // The watch's clock is stepped by the test: every step is a whole quiet spell.
        auto now = StallWatch::Clock::now();
        StallWatch watch(now);
        for (int spell = 1; spell <= 3; ++spell) {
            now += StallWatch::kQuiet;
            EXPECT_EQ(watch.check(capture, now), std::nullopt) << "quiet spell " << spell << " of an answering server";
        }
        // Nothing arrived in between, so each of those checks was a quiet spell the server was asked about.
        ASSERT_EQ(capture.stream->deliveries(), 0u);

        server_->stall();
        now += StallWatch::kQuiet;
        const auto lost = watch.check(capture, now);
        server_->resume();
        ASSERT_TRUE(lost.has_value()) << "a quiet capture whose server stopped answering was kept";
        EXPECT_NE(lost->find("did not answer"), std::string::npos) << *lost;
    }
}

} // namespace
