// A capture whose stream died reopens the same source with growing pauses, tells the pages when
// it is lost and when it is back, and gives up only when its run is stopped.
#include <gtest/gtest.h>

#include <memory>

#include "audio/capture_recovery.hpp"
#include "midi/recording_app.hpp"

using namespace std::chrono_literals;
using sivra::RunFlag;
using sivra::audio::Backoff;
using sivra::audio::Recovery;

namespace {

// Shared state of the tests: the recording app that collects the events sent to the pages, a run
// flag whose token is taken at construction, and the counters the fake open and fake sleep update.
struct Fixture {
    std::shared_ptr<sivra::midi::testing::RecordingApp> recording = std::make_shared<sivra::midi::testing::RecordingApp>();
    sivra::AppHandlePtr app = recording;
    RunFlag flag;
    RunFlag::Token token = flag.start();
    std::chrono::milliseconds slept{0};
    std::vector<std::chrono::milliseconds> slept_at_attempt;
    int attempts = 0;

    // The open callback fails its first `failures_before_success` calls with "Connection refused"
    // and succeeds after; the sleep callback only adds the asked pause to `slept` and never waits.
    Recovery recovery(int failures_before_success) {
        return Recovery{app,
                        flag,
                        token,
                        "Monitor of SivraTest",
                        "tavrilume_sivra::audio",
                        "[Audio]",
                        [this, failures_before_success]() -> std::optional<std::string> {
                            ++attempts;
                            // The total slept before each attempt is what the tests compare with
                            // the sums of the pauses.
                            slept_at_attempt.push_back(slept);
                            if (attempts <= failures_before_success) return std::string("Connection refused");
                            return std::nullopt;
                        },
                        [this](std::chrono::milliseconds d) { slept += d; }};
    }
};

} // namespace

TEST(CaptureRecovery, PausesGrowFromAQuarterSecondToTwoSeconds) {
    Backoff b;
    // Each pause doubles from 250 ms and stays at the 2000 ms cap; reset starts again from 250.
    const std::vector<long> expected = {250, 500, 1000, 2000, 2000, 2000};
    for (long ms : expected) EXPECT_EQ(b.next().count(), ms);
    b.reset();
    EXPECT_EQ(b.next().count(), 250);
}

TEST(CaptureRecovery, ReopensAfterGrowingPausesAndTellsBothEnds) {
    Fixture f;
    // Four refusals, then success on the fifth attempt.
    EXPECT_TRUE(sivra::audio::recover_capture(f.recovery(4), "Audio stream error: Connection terminated"));
    EXPECT_EQ(f.attempts, 5);
    // Each attempt follows its pause: 250, 500, 1000, 2000, 2000 ms.
    const std::vector<std::chrono::milliseconds> at = {250ms, 750ms, 1750ms, 3750ms, 5750ms};
    // Running sums of the pauses: 250, 250+500=750, 750+1000=1750, then two more steps of 2000.
    EXPECT_EQ(f.slept_at_attempt, at);
    EXPECT_EQ(f.recording->payloads("audio-capture-lost"),
              std::vector<std::string>{
                  R"({"source":"Monitor of SivraTest","error":"Audio stream error: Connection terminated"})"});
    EXPECT_EQ(f.recording->payloads("audio-capture-restored"),
              std::vector<std::string>{R"({"source":"Monitor of SivraTest"})"});
}

TEST(CaptureRecovery, AStopDuringAPauseEndsItWithoutAnotherAttempt) {
    Fixture f;
    // A thousand refusals: no attempt succeeds within this test.
    auto r = f.recovery(1000);
    // The run is stopped one second into the waiting: attempts at 250 and 750 ms only.
    r.sleep = [&f](std::chrono::milliseconds d) {
        f.slept += d;
        // Attempts at 250 and 750 ms; the next pause would reach 1750 ms, so the stop lands inside
        // it.
        if (f.slept >= 1000ms) f.flag.stop();
    };
    EXPECT_FALSE(sivra::audio::recover_capture(r, "Audio stream error: Connection terminated"));
    EXPECT_EQ(f.attempts, 2);
    // Had the 1000 ms pause been passed to sleep whole, `slept` would reach 1750, so this bound
    // holds only when the pause is slept in slices with the flag looked at between them.
    EXPECT_LE(f.slept, 1050ms) << "a stop must be seen within one slice of the pause";
    EXPECT_EQ(f.recording->payloads("audio-capture-lost").size(), 1u);
    EXPECT_TRUE(f.recording->payloads("audio-capture-restored").empty());
}

TEST(CaptureRecovery, ANewerRunAlsoEndsTheOldOnesRecovery) {
    Fixture f;
    auto r = f.recovery(1000);
    r.sleep = [&f](std::chrono::milliseconds d) {
        f.slept += d;
        // Starting the flag again leaves the recovery's token no longer current, here during the
        // pause that follows the attempt at 250 ms, so only that attempt is made.
        if (f.slept >= 300ms) f.flag.start(); // a new start: the old run is no longer current
    };
    EXPECT_FALSE(sivra::audio::recover_capture(r, "Audio stream error: Connection terminated"));
    EXPECT_EQ(f.attempts, 1);
}
