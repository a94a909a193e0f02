// Native capture of a test window under X (Xvfb when no display is set), with the stand-in
// NDI runtime receiving the pictures. Each test runs in a process of its own under CTest.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/resource.h>
#include <thread>

#include "fake_runtime_access.hpp"
#include "support/log_capture.hpp"
#include "main/command_table.hpp"
#include "main/process_state.hpp"
#include "support/address_space_limit.hpp"
#include "support/headless_process.hpp"
#include "test_window.hpp"
#include "xvfb_display.hpp"

using namespace sivra;
using namespace std::chrono_literals;

namespace {
// Each test gets its own display, a log capture and a registry of every command. The commands are
// called in-process, directly through their bodies. Members are built in declaration order, so the
// display exists before logging and commands are set up.
class NativeCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_.ready()) GTEST_SKIP() << "no X display and no Xvfb";
        // The last argument 0 keeps a value already present in the environment.
        setenv("NDI_RUNTIME_DIR_V6", FAKE_NDI_DIR, 0); // CTest sets it; a direct run gets it here
        main::register_all_commands(registry_);
    }

    CommandAnswer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        CommandArgs decoded(name, std::move(args));
        CommandContext ctx{decoded, nullptr, "main"};
        // The name must be registered, because find's result is dereferenced without a check.
        return registry_.find(name)->body(ctx);
    }
    // Only for answers whose body is JSON. Refusals carry plain text such as "Capture already
    // running".
    nlohmann::json status_of(const CommandAnswer& a) { return nlohmann::json::parse(a.body); }

    // Polls every 20 ms. done is checked before the deadline, so a condition met on the last poll
    // still counts as success.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    test::XvfbDisplay display_;
    test::LogCapture log_;
    CommandRegistry registry_;
};

std::uint64_t frames_at_fake() {
    try {
        return test::fake_ndi().frames_seen;
    } catch (const std::exception&) {
        // Until the runtime is loaded, fake_ndi() throws. Counting 0 then keeps wait_until polling
        // instead of ending the test.
        return 0; // not loaded yet
    }
}
} // namespace

TEST_F(NativeCapture, TestWindowArrivesScaledAsOpaqueBgra) {
    test::TestWindow window("Sivra Capture Probe", 200, 100);
    test::TestWindow decoy("Tavrilume decoy", 50, 50); // in front, but the hint decides
    // The hint "Capture Probe" only matches the probe's title, so the decoy is not picked even
    // though its title contains the app's name.
    auto started = call("start_native_capture_cmd",
                        {{"config", {{"width", 40}, {"height", 20}, {"frameRate", 30}, {"windowTitle", "Capture Probe"}}}});
    ASSERT_TRUE(started.ok) << started.body;
    EXPECT_EQ(status_of(started)["running"], true);
    ASSERT_TRUE(wait_until([] { return frames_at_fake() >= 3; }, 30s)) << "no frames reached the runtime";

    // With no config, the start is still refused while a run is active, and the body is the
    // plain-text reason.
    auto again = call("start_native_capture_cmd");
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.body, "Capture already running");

    auto stopped = call("stop_native_capture_cmd");
    EXPECT_EQ(status_of(stopped)["running"], false);
    // The loop logs the stop on its own thread, so the test waits for the line rather than
    // expecting it right away.
    EXPECT_TRUE(wait_until([&] { return log_.count("[WindowCapture] Native capture stopped") == 1; }, 30s));
    EXPECT_GE(status_of(call("get_native_capture_status"))["frameCount"].get<int>(), 3);

    EXPECT_EQ(log_.count("[WindowCapture] Starting native capture @ 40x20 30fps"), 1u);
    EXPECT_EQ(log_.count("[WindowCapture] Found window by hint: 'Sivra Capture Probe'"), 1u);
    EXPECT_EQ(log_.count("[WindowCapture] Native capture started"), 1u);
    EXPECT_EQ(log_.count("[NDI] Sender 'Tavrilume-SIVRA' created successfully"), 1u);
    EXPECT_EQ(log_.count("[NDI] Sender already initialized"), 0u) << "the loop asks for the sender once";

    auto& fake = test::fake_ndi();
    std::lock_guard lock(fake.mutex);
    ASSERT_FALSE(fake.frames.empty());
    for (const auto& f : fake.frames) {
        ASSERT_EQ(f.fourcc, 0x41524742u); // BGRA
        ASSERT_EQ(f.xres, 40);
        ASSERT_EQ(f.yres, 20);
        // 40 pixels × 4 bytes = 160 bytes per row, so rows are packed.
        ASSERT_EQ(f.stride, 160);
        ASSERT_EQ(f.rate_n, 30);
        ASSERT_EQ(f.rate_d, 1);
        for (std::size_t i = 3; i < f.pixels.size(); i += 4) ASSERT_EQ(f.pixels[i], 0xFF) << "alpha at " << i;
        auto px = [&](int x, int y) {
            const std::uint8_t* p = f.pixels.data() + (static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)) * 4;
            return std::vector<int>{p[0], p[1], p[2], p[3]};
        };
        // Scaling 200×100 down to 40×20 gives each output column five source columns. Columns 0–19
        // therefore fall in the 100-pixel left half and 20–39 in the right half. BGRA order puts
        // red in byte 2 and blue in byte 0.
        EXPECT_EQ(px(2, 10), (std::vector<int>{0, 0, 255, 255})) << "left half is red";
        EXPECT_EQ(px(19, 0), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ(px(20, 19), (std::vector<int>{255, 0, 0, 255})) << "right half is blue";
        EXPECT_EQ(px(39, 10), (std::vector<int>{255, 0, 0, 255}));
    }
}

TEST_F(NativeCapture, AnOldRunEndingLateLeavesTheNewRunsFlag) {
    test::TestWindow window("tavrilume main", 64, 64);
    // At one frame a second the first run sleeps a whole second before it sees the stop.
    ASSERT_TRUE(call("start_native_capture_cmd", {{"config", {16, 16, 1, nullptr}}}).ok);
    EXPECT_EQ(log_.count("[WindowCapture] Found Tavrilume window: 'tavrilume main'"), 1u);
    call("stop_native_capture_cmd");
    auto second = call("start_native_capture_cmd", {{"config", {16, 16, 1, nullptr}}});
    ASSERT_TRUE(second.ok) << second.body;
    // The first "stopped" line comes from the old run, which wakes late from its one-second sleep.
    ASSERT_TRUE(wait_until([&] { return log_.count("[WindowCapture] Native capture stopped") == 1; }, 30s));
    // A grace period, so that if the old run's ending had cleared the flag it would show in the
    // next status.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(status_of(call("get_native_capture_status"))["running"], true) << "the old run cleared the new flag";
    call("stop_native_capture_cmd");
    EXPECT_TRUE(wait_until([&] { return log_.count("[WindowCapture] Native capture stopped") == 2; }, 30s));
    EXPECT_EQ(status_of(call("get_native_capture_status"))["running"], false);
}

TEST_F(NativeCapture, NoMatchingWindowEndsTheRunWithTheList) {
    test::TestWindow window("Probe Other", 32, 32);
    // The start is accepted because the window is only searched for on the capture thread. The
    // failure shows up later in the log.
    ASSERT_TRUE(call("start_native_capture_cmd", {{"config", {16, 16, 30, "Nothing Like It"}}}).ok);
    ASSERT_TRUE(wait_until([&] { return log_.count("[WindowCapture] Capture error: ") == 1; }, 30s));
    EXPECT_EQ(log_.count("[WindowCapture] Tavrilume window not found. Available windows:"), 1u);
    EXPECT_EQ(log_.count("  - 'Probe Other'"), 1u);
    EXPECT_TRUE(wait_until([&] { return status_of(call("get_native_capture_status"))["running"] == false; }, 30s));
}

TEST_F(NativeCapture, SizesBeyondWhatACaptureCanProduceAreRefused) {
    struct Case {
        std::uint64_t width, height;
    };
    // 7681 and 4321 are one past each limit and 0 is below it. 2147483648 is one past the largest
    // 32-bit signed int, and the message must still print it unchanged.
    for (const Case c : {Case{200000, 200000}, Case{7681, 16}, Case{16, 4321}, Case{0, 16}, Case{2147483648u, 2147483648u}}) {
        auto answer = call("start_native_capture_cmd", {{"config", {c.width, c.height, 30, nullptr}}});
        EXPECT_FALSE(answer.ok) << c.width << "x" << c.height;
        EXPECT_EQ(answer.body, "Capture size " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                   " is outside 1x1 to 7680x4320");
        EXPECT_FALSE(NATIVE_CAPTURE_RUNNING.running());
    }
    // No capture line is logged, so the size is refused before any run begins.
    EXPECT_EQ(log_.count("[WindowCapture]"), 0u);
}


TEST_F(NativeCapture, AThreadThatCannotStartLeavesNoFlagBehind) {
    test::TestWindow window("tavrilume main", 32, 32);
    {
        // Too little room for a thread's stack.
        test::AddressSpaceLimit limit(1u << 20);
        auto answer = call("start_native_capture_cmd", {{"config", {16, 16, 30, nullptr}}});
        EXPECT_FALSE(answer.ok);
        // rfind(prefix, 0) == 0 checks that the body starts with the prefix.
        EXPECT_EQ(answer.body.rfind("Failed to start the capture thread: ", 0), 0u) << answer.body;
    }
    EXPECT_FALSE(NATIVE_CAPTURE_RUNNING.running());
    // After the limit is lifted, a normal start must succeed, which shows the failed start left no
    // running flag set.
    auto again = call("start_native_capture_cmd", {{"config", {16, 16, 30, nullptr}}});
    ASSERT_TRUE(again.ok) << again.body;
    EXPECT_EQ(status_of(again)["running"], true);
    call("stop_native_capture_cmd");
}

TEST_F(NativeCapture, AFailingStreamEndsTheRunAndClearsItsFlag) {
    test::TestWindow window("tavrilume main", 32, 32);
    {
        // Room for the threads, not for a 7680 x 4320 picture (132 MB).
        test::AddressSpaceLimit limit(96u << 20);
        auto answer = call("start_native_capture_cmd", {{"config", {7680, 4320, 30, nullptr}}});
        ASSERT_TRUE(answer.ok) << answer.body;
        EXPECT_TRUE(wait_until(
            [&] { return log_.count("[WindowCapture] Capture error: Capture stream failed: ") == 1; }, 30s));
        EXPECT_TRUE(wait_until([&] { return !NATIVE_CAPTURE_RUNNING.running(); }, 30s));
    }
    EXPECT_EQ(status_of(call("get_native_capture_status"))["running"], false);
}

TEST_F(NativeCapture, WithoutAnNdiRuntimeTheFailedSenderIsLoggedOncePerRun) {
    test::TestWindow window("Tavrilume-Sivra", 64, 36);
    // Points the runtime directory at a path that does not exist, so creating the sender fails in
    // the child process.
    test::HeadlessProcess app(test::HeadlessOptions{
        SIVRA_HEADLESS_PATH, {}, {{"NDI_RUNTIME_DIR_V6", "/nonexistent/sivra-no-ndi"}}});
    auto started = app.call("start_native_capture_cmd", {{"config", {64, 36, 30, nullptr}}});
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    // Three counting windows of pictures handed on.
    const std::regex rate_line(R"(\[WindowCapture\] [1-9][0-9]*fps$)");
    std::size_t from = 0;
    // Each search starts just past the previous match, so three separate once-a-second rate lines
    // must appear. The loop keeps going while the sender is missing.
    for (int i = 0; i < 3; ++i) {
        auto at = app.wait_for([&](const std::string& l) { return std::regex_search(l, rate_line); }, 30s, from);
        ASSERT_TRUE(at) << "window " << i;
        from = *at + 1;
    }
    std::size_t failures = 0;
    // Adding a bool counts each matching line as 1.
    for (const auto& l : app.lines()) failures += l.find("[NDI] Failed to create sender") != std::string::npos;
    EXPECT_EQ(failures, 1u);
    app.call("stop_native_capture_cmd");
    // finish closes the child's input, and an exit status of 0 means a clean shutdown.
    EXPECT_EQ(app.finish(), 0);
}

TEST_F(NativeCapture, FrameRateZeroIsRefusedAndStartsNothing) {
    // Zero is refused before any thread starts, with a plain-text body and no capture log line.
    auto answer = call("start_native_capture_cmd", {{"config", {{"width", 16}, {"height", 16}, {"frameRate", 0}}}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, "Capture frame rate must be at least 1");
    EXPECT_FALSE(NATIVE_CAPTURE_RUNNING.running());
    EXPECT_EQ(log_.count("[WindowCapture]"), 0u);
}

TEST_F(NativeCapture, ThroughTheCommandSurfaceWithDefaultSettings) {
    test::TestWindow window("Tavrilume-Sivra", 320, 180);
    test::TempDir dir;
    const std::string fake_log = (dir.path() / "fake-ndi.log").string();
    test::HeadlessProcess app(test::HeadlessOptions{
        SIVRA_HEADLESS_PATH, {}, {{"NDI_RUNTIME_DIR_V6", FAKE_NDI_DIR}, {"FAKE_NDI_LOG", fake_log}}});
    // A null config selects the defaults, which the log checks below show as 1920x1080 at 60 fps.
    auto started = app.call("start_native_capture_cmd", {{"config", nullptr}});
    ASSERT_TRUE(started.contains("ok")) << started.dump();
    EXPECT_EQ(started["ok"]["running"], true);
    EXPECT_EQ(started["ok"]["available"], true);
    ASSERT_TRUE(app.wait_for_text("[WindowCapture] Starting native capture @ 1920x1080 60fps", 30s));
    ASSERT_TRUE(app.wait_for_text("[WindowCapture] Found Tavrilume window: 'Tavrilume-Sivra'", 30s));
    // The loop reports the pictures it handed on once a second.
    const std::regex rate_line(R"(\[WindowCapture\] [1-9][0-9]*fps$)");
    EXPECT_TRUE(app.wait_for([&](const std::string& l) { return std::regex_search(l, rate_line); }, 30s));
    EXPECT_TRUE(wait_until(
        [&] {
            // The file is reopened on every poll so that lines the runtime appended since the last
            // check are read. A stride of 7680 is 1920 × 4 bytes.
            std::ifstream in(fake_log);
            for (std::string l; std::getline(in, l);)
                if (l.find("frame BGRA 1920x1080 stride=7680 rate=60/1") != std::string::npos) return true;
            return false;
        }, 30s));
    auto stopped = app.call("stop_native_capture_cmd");
    EXPECT_EQ(stopped["ok"]["running"], false);
    // The count reported at stop shows that frames reached the runtime through the headless
    // process.
    EXPECT_GT(stopped["ok"]["frameCount"].get<int>(), 0);
    EXPECT_TRUE(app.wait_for_text("[WindowCapture] Native capture stopped", 30s));
    EXPECT_EQ(app.finish(), 0);
}
