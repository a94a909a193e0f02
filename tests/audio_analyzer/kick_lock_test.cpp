/*
 * Checks KickLock on its own. on_kick takes kick times in milliseconds and returns a Lock with
 * period and BPM once the intervals are steady. check_release drops the lock once more than 3000
 * ms pass after the newest kick.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "audio_analyzer/kick_lock.hpp"

using sivra::audio_analyzer::KickLock;

// Intervals must lie strictly between 150 and 2000 ms, and at least three are needed. For 500,
// 600, 400 the population deviation is 81.6 ms, which is too large. With an even count the upper
// middle wins: 400, 400, 420, 420 gives 420.
TEST(KickLock, LocksOnlyOnSteadyIntervalsStrictlyInsideTheWindow) {
    struct Case {
        std::vector<float> times;
        std::optional<float> period;
    };
    const std::vector<Case> cases = {
        {{0, 500, 1000, 1500}, 500.0f},
        {{0, 500, 1100, 1500}, std::nullopt},   // deviation 81.6 ms
        {{0, 150, 300, 450}, std::nullopt},     // 150 ms is not accepted
        {{0, 151, 302, 453}, 151.0f},
        {{0, 2000, 4000, 6000}, std::nullopt},  // 2000 ms is not accepted
        {{0, 500, 1000}, std::nullopt},         // only two intervals
        {{0, 400, 800, 1220, 1640}, 420.0f},    // even count: the upper middle
    };
    for (const auto& c : cases) {
        KickLock lock;
        std::optional<KickLock::Lock> last;
        for (float t : c.times) last = lock.on_kick(t);
        ASSERT_EQ(last.has_value(), c.period.has_value()) << c.times.size();
        if (c.period) {
            EXPECT_EQ(last->period_ms, *c.period);
            EXPECT_FLOAT_EQ(last->bpm, 60000.0f / *c.period);
            EXPECT_TRUE(lock.locked());
        }
    }
}

// The newest kick is at 1500 ms, so 4500 exactly still holds and 4500.5 releases. Once released,
// later checks return false.
TEST(KickLock, ReleasesInTheFirstStepMoreThan3000MsAfterTheNewestKick) {
    KickLock lock;
    for (float t : {0.0f, 500.0f, 1000.0f, 1500.0f}) lock.on_kick(t);
    ASSERT_TRUE(lock.locked());
    EXPECT_FALSE(lock.check_release(4500.0f));
    EXPECT_TRUE(lock.check_release(4500.5f));
    EXPECT_FALSE(lock.locked());
    EXPECT_FALSE(lock.check_release(9000.0f));
}
