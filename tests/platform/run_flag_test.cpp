#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/run_flag.hpp"

using sivra::RunFlag;

TEST(RunFlag, ANewRunEndsTheOldOneAndTheOldOneCannotStopIt) {
    RunFlag flag;
    EXPECT_FALSE(flag.running());
    auto first = flag.start();
    EXPECT_TRUE(flag.is_current(first));
    auto second = flag.start();
    EXPECT_FALSE(flag.is_current(first));
    EXPECT_TRUE(flag.is_current(second));
    flag.finish(first); // the old worker ends late
    EXPECT_TRUE(flag.running());
    EXPECT_TRUE(flag.is_current(second));
    flag.finish(second);
    EXPECT_FALSE(flag.running());
}

TEST(RunFlag, StopThenStartIsANewRun) {
    RunFlag flag;
    auto first = flag.start();
    flag.stop();
    EXPECT_FALSE(flag.is_current(first));
    auto second = flag.start();
    EXPECT_NE(first, second);
    EXPECT_FALSE(flag.is_current(first));
}

TEST(RunFlag, TryStartRefusesWhileRunning) {
    RunFlag flag;
    auto t = flag.try_start();
    ASSERT_TRUE(t.has_value());
    EXPECT_FALSE(flag.try_start().has_value());
    flag.stop();
    EXPECT_TRUE(flag.try_start().has_value());
}

TEST(RunFlag, RacingTryStartsHaveExactlyOneWinner) {
    for (int round = 0; round < 200; ++round) {
        RunFlag flag;
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                if (flag.try_start()) winners.fetch_add(1);
            });
        for (auto& t : threads) t.join();
        ASSERT_EQ(winners.load(), 1);
    }
}
