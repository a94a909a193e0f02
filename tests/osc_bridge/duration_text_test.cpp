/*
 * Checks that duration_text writes a nanosecond count in seconds from one second up and in
 * milliseconds below, with trailing zeros dropped: 2'016'514'000 gives "2.016514s", 999'999'999
 * gives "999.999999ms", and 0 gives "0ms".
 */
#include <gtest/gtest.h>

#include "osc_bridge/duration_text.hpp"

namespace sivra::osc_bridge {
namespace {

using std::chrono::nanoseconds;

TEST(DurationText, SecondsFromOneSecondUpMillisecondsBelow) {
    const struct {
        long long ns;
        const char* text;
    } cases[] = {
        {2'016'514'000, "2.016514s"}, {512'300'000, "512.3ms"},  {2'000'000'000, "2s"},
        {500'000'000, "500ms"},       {1'000'000'000, "1s"},       {999'999'999, "999.999999ms"},
        {1'000'000'001, "1.000000001s"}, {1, "0.000001ms"},        {0, "0ms"},
        {61'250'000'000, "61.25s"},
    };
    for (const auto& c : cases) EXPECT_EQ(duration_text(nanoseconds(c.ns)), c.text) << c.ns;
}

} // namespace
} // namespace sivra::osc_bridge
