#include <gtest/gtest.h>

#include "osc_bridge/origin_policy.hpp"

namespace sivra::osc_bridge {
namespace {

TEST(OriginPolicy, OnlyTheApplicationsOwnPagesAndNonBrowserClients) {
    EXPECT_TRUE(origin_allowed(std::nullopt));
    EXPECT_TRUE(origin_allowed("sivra://localhost"));
    EXPECT_TRUE(origin_allowed("http://localhost:3000"));
    EXPECT_TRUE(origin_allowed("http://127.0.0.1:3000"));
    for (const char* foreign : {"null", "", "http://evil.example", "http://localhost:3001", "https://localhost:3000",
                                "http://localhost:3000.evil.example", "sivra://localhost.evil", "http://localhost"})
        EXPECT_FALSE(origin_allowed(std::string_view(foreign))) << foreign;
}

} // namespace
} // namespace sivra::osc_bridge
