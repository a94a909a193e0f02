#include <gtest/gtest.h>

#include "platform/page_origin.hpp"

namespace sivra::platform {
namespace {

TEST(OriginPolicy, OnlyTheApplicationsOwnPagesAndNonBrowserClients) {
    for (bool development : {false, true}) {
        EXPECT_TRUE(page_origin_allowed(std::nullopt, development));
        EXPECT_TRUE(page_origin_allowed("sivra://localhost", development));
        // Each entry differs from an allowed origin by one detail, so a prefix or loose match
        // would let one of them through.
        for (const char* foreign : {"null", "", "http://evil.example", "http://localhost:3001", "https://localhost:3000",
                                    "http://localhost:3000.evil.example", "sivra://localhost.evil", "http://localhost"})
            EXPECT_FALSE(page_origin_allowed(std::string_view(foreign), development)) << foreign;
    }
}

TEST(OriginPolicy, TheDevelopmentServerOnlyInDevelopmentMode) {
    for (const char* dev : {"http://localhost:3000", "http://127.0.0.1:3000"}) {
        EXPECT_FALSE(page_origin_allowed(std::string_view(dev), false)) << dev;
        EXPECT_TRUE(page_origin_allowed(std::string_view(dev), true)) << dev;
    }
}

} // namespace
} // namespace sivra::platform
