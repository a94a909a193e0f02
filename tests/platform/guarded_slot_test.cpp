/*
 * Checks that once a callback passed to GuardedSlot::with throws, the slot reports poisoned and
 * later with calls return false without running their callback.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/guarded_slot.hpp"

TEST(GuardedSlot, AHolderThatFailsPoisonsTheSlot) {
    sivra::GuardedSlot<int> slot(1);
    EXPECT_TRUE(slot.with([](int& v) { v = 2; }));
    EXPECT_THROW(slot.with([](int& v) {
        v = 3;
        throw std::runtime_error("half-way");
    }),
                 std::runtime_error);
    EXPECT_TRUE(slot.poisoned());
    bool ran = false;
    EXPECT_FALSE(slot.with([&](int&) { ran = true; }));
    EXPECT_FALSE(ran);
}
