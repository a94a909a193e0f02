// The sender where the NDI runtime cannot be had: creation fails with the reason, frames are
// dropped silently and still counted. Run with NDI_RUNTIME_DIR_V6 pointing at an empty folder
// (or at the stand-in told to refuse initialisation).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/log_capture.hpp"
#include "main/process_state.hpp"
#include "ndi/ndi_sender.hpp"
#include "ndi/ndi_state.hpp"

using namespace sivra;

TEST(NdiWithoutRuntime, SenderCreationFailsWithTheReasonAndFramesAreStillCounted) {
    test::LogCapture log;
    EXPECT_FALSE(ndi::init_sender("Nobody"));
    EXPECT_FALSE(NDI_ACTIVE.load());
    const char* expected_reason = std::getenv("EXPECTED_NDI_FAILURE");
    ASSERT_NE(expected_reason, nullptr);
    EXPECT_EQ(log.count(std::string("[NDI] Failed to create sender: Failed to initialize NDI: ") + expected_reason),
              1u);
    EXPECT_FALSE(ndi::init_sender("Nobody")); // tried again, fails again
    ndi::send_video_frame(std::vector<std::uint8_t>(16, 1), 2, 2, 60);
    ndi::send_uyvy_frame(std::vector<std::uint8_t>(8, 1), 2, 2, 60);

    ndi::Clock::time_point t0;
    ndi::with_state([&](ndi::NdiState& s) { t0 = s.last_fps_time; });
    ndi::count_frame_at(2, 2, true, t0 + std::chrono::milliseconds(100));
    ndi::count_frame_at(2, 2, true, t0 + std::chrono::milliseconds(1100));
    EXPECT_EQ(NDI_FPS.load(), 2u);
    const std::string status = ndi::get_status();
    EXPECT_NE(status.find(R"("ndiAvailable":false,"ndiActive":false,)"), std::string::npos) << status;
    EXPECT_NE(status.find(R"("sourceName":null})"), std::string::npos) << status;
    EXPECT_FALSE(ndi::runtime_available());
}
