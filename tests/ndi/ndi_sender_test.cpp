// The NDI settings, status and sender against the stand-in runtime (NDI_RUNTIME_DIR_V6 points
// at it). Each test runs in a process of its own under CTest: the sender is process-wide.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_runtime_access.hpp"
#include "support/log_capture.hpp"
#include "main/command.hpp"
#include "main/process_state.hpp"
#include "ndi/commands.hpp"
#include "ndi/ndi_sender.hpp"
#include "ndi/ndi_state.hpp"

using namespace sivra;
using sivra::test::fake_ndi;

namespace {
// CTest sets the runtime folder; a direct run of this program gets it here.
const bool runtime_folder_set = setenv("NDI_RUNTIME_DIR_V6", FAKE_NDI_DIR, 0) == 0;
} // namespace

// The second init_sender finds the sender already made: it only sets NDI_ACTIVE again and ignores
// the new name, so fake_ndi() shows one initialisation and one create.
TEST(NdiSender, IsCreatedOnceAndAReusedSenderMarksTheOutputActive) {
    test::LogCapture log;
    // Cleared first so the assertion below shows init_sender setting the flag.
    NDI_ACTIVE.store(false);
    ASSERT_TRUE(ndi::init_sender("Stage Left"));
    EXPECT_TRUE(NDI_ACTIVE.load());
    EXPECT_EQ(log.count("[NDI] Sender 'Stage Left' created successfully"), 1u);

    // The frame server clears the flag when it stops; a restart finds the existing sender.
    NDI_ACTIVE.store(false);
    ASSERT_TRUE(ndi::init_sender("Other Name"));
    EXPECT_TRUE(NDI_ACTIVE.load());
    EXPECT_EQ(log.count("[NDI] Sender already initialized"), 1u);

    // The mutex of fake_ndi() is held while its records are read.
    auto& fake = fake_ndi();
    std::lock_guard lock(fake.mutex);
    EXPECT_EQ(fake.initialize_calls, 1);
    ASSERT_EQ(fake.creates.size(), 1u);
    EXPECT_EQ(fake.creates[0].name, "Stage Left");
    // The sender is made with null groups and is clocked by video only.
    EXPECT_TRUE(fake.creates[0].groups_null);
    EXPECT_TRUE(fake.creates[0].clock_video);
    EXPECT_FALSE(fake.creates[0].clock_audio);
}

// A whitespace-only name fails before anything reaches the runtime, a frame sent while no sender
// exists is not passed on, and a valid name afterwards still makes the first and only sender.
TEST(NdiSender, BlankNameIsRefusedAndLeavesTheSlotEmpty) {
    test::LogCapture log;
    EXPECT_FALSE(ndi::init_sender(" \t "));
    EXPECT_EQ(log.count("[NDI] Failed to create sender: Failed to create NDI sender: "), 1u);
    EXPECT_TRUE(fake_ndi().creates.empty());
    ndi::send_video_frame(std::vector<std::uint8_t>(16, 1), 2, 2, 60);
    EXPECT_EQ(fake_ndi().frames_seen, 0u);
    EXPECT_TRUE(ndi::init_sender("Real"));
    EXPECT_EQ(fake_ndi().creates.size(), 1u);
}

// BGRA rows are width times 4 bytes and UYVY rows width times 2, so 4x2 gives frames of 32 and 16
// bytes; shorter input is zero-padded and longer input cut to that size.
TEST(NdiSender, FramesCarryFixedFieldsAndArePaddedOrCut) {
    test::LogCapture log;
    ASSERT_TRUE(ndi::init_sender("Fields"));
    std::vector<std::uint8_t> shorter(10);
    for (std::size_t i = 0; i < shorter.size(); ++i) shorter[i] = static_cast<std::uint8_t>(i + 1);
    std::vector<std::uint8_t> longer(40, 0xAB);

    ndi::send_video_frame(shorter, 4, 2, 25);  // 32-byte frame
    ndi::send_video_frame(longer, 4, 2, 25);   // cut to 32
    ndi::send_uyvy_frame(longer, 4, 2, 50);    // 16-byte frame
    // Empty input for a 3x1 UYVY frame gives stride 6 and six zero bytes.
    ndi::send_uyvy_frame({}, 3, 1, 50);        // all zero

    auto& fake = fake_ndi();
    std::lock_guard lock(fake.mutex);
    ASSERT_EQ(fake.frames.size(), 4u);
    struct Expect {
        std::uint32_t fourcc;
        int stride, rate;
        std::size_t size;
    };
    const Expect expect[] = {{0x41524742u /* BGRA */, 16, 25, 32},
                             {0x41524742u, 16, 25, 32},
                             {0x59565955u /* UYVY */, 8, 50, 16},
                             {0x59565955u, 6, 50, 6}};
    // Whatever the size or rate passed, every frame has rate denominator 1, a 16:9 aspect,
    // progressive format, zero timecode and timestamp, and null metadata.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& f = fake.frames[i];
        EXPECT_EQ(f.fourcc, expect[i].fourcc) << i;
        EXPECT_EQ(f.stride, expect[i].stride) << i;
        EXPECT_EQ(f.rate_n, expect[i].rate) << i;
        EXPECT_EQ(f.rate_d, 1) << i;
        EXPECT_FLOAT_EQ(f.aspect, 16.0f / 9.0f) << i;
        EXPECT_EQ(f.format, 1) << i; // progressive
        EXPECT_EQ(f.timecode, 0) << i;
        EXPECT_EQ(f.timestamp, 0) << i;
        EXPECT_TRUE(f.metadata_null) << i;
        EXPECT_EQ(f.pixels.size(), expect[i].size) << i;
    }
    std::vector<std::uint8_t> padded(32, 0);
    std::copy(shorter.begin(), shorter.end(), padded.begin());
    // The first ten bytes are 1 to 10 from shorter and the other 22 are zero.
    EXPECT_EQ(fake.frames[0].pixels, padded);
    EXPECT_EQ(fake.frames[1].pixels, std::vector<std::uint8_t>(32, 0xAB));
    EXPECT_EQ(fake.frames[2].pixels, std::vector<std::uint8_t>(16, 0xAB));
    EXPECT_EQ(fake.frames[3].pixels, std::vector<std::uint8_t>(6, 0));
}

TEST(NdiSender, AFrameTooLargeForTheRuntimeIsLoggedAndDropped) {
    test::LogCapture log;
    ASSERT_TRUE(ndi::init_sender("Big"));
    // 0x40000000 pixels of 4 bytes make a stride of 2^32, and the UYVY height of 2^31 likewise
    // exceeds the largest int; each failure is logged once and no frame reaches the runtime.
    ndi::send_video_frame({}, 0x40000000u, 1, 60); // stride beyond a signed 32-bit int
    ndi::send_uyvy_frame({}, 1, 0x80000000u, 60);
    EXPECT_EQ(log.count("[NDI] Failed to create video frame: "), 1u);
    EXPECT_EQ(log.count("[NDI] Failed to create UYVY video frame: "), 1u);
    EXPECT_EQ(fake_ndi().frames_seen, 0u);
}

// update_config changes the stored settings and the status text, but the existing sender keeps the
// name configured_name() returned at the start, and init_sender afterwards reuses that sender.
TEST(NdiStatus, ANewNameReachesTheStatusButNotTheSender) {
    test::LogCapture log;
    ASSERT_TRUE(ndi::init_sender(ndi::configured_name()));
    auto answer = ndi::update_config({"Renamed", 1280, 720, 30});
    ASSERT_TRUE(answer.ok);
    // The configuration carries the new name; sourceName keeps the one receivers see.
    EXPECT_EQ(answer.text, R"({"type":"status","ndiAvailable":true,"ndiActive":true,)"
                           R"("config":{"name":"Renamed","width":1280,"height":720,"frameRate":30},"fps":0,"clients":0,)"
                           R"("sourceName":"Tavrilume-SIVRA"})");
    EXPECT_EQ(log.count("[NDI] Config updated: Renamed @ 1280x720 30fps"), 1u);
    EXPECT_TRUE(ndi::init_sender("Renamed"));
    ASSERT_EQ(fake_ndi().creates.size(), 1u);
    EXPECT_EQ(fake_ndi().creates[0].name, "Tavrilume-SIVRA");
}

// count_frame_at takes its time explicitly, so windows are measured from t0, the start stored in
// the state.
TEST(NdiStatus, CountingWindowsCloseOnlyWhenFramesArrive) {
    test::LogCapture log;
    ndi::Clock::time_point t0;
    ndi::with_state([&](ndi::NdiState& s) { t0 = s.last_fps_time; });
    using std::chrono::milliseconds;
    // Four frames at 200 ms leave the window open; the fifth at 1000 ms closes it with 5 frames
    // and logs them because the third argument is true.
    for (int i = 0; i < 4; ++i) ndi::count_frame_at(8, 4, true, t0 + milliseconds(200));
    EXPECT_EQ(NDI_FPS.load(), 0u);
    ndi::count_frame_at(8, 4, true, t0 + milliseconds(1000));
    EXPECT_EQ(NDI_FPS.load(), 5u);
    EXPECT_EQ(log.count("[NDI] 5fps @ 8x4"), 1u);
    ndi::count_frame_at(8, 4, true, t0 + milliseconds(1500));
    EXPECT_EQ(NDI_FPS.load(), 5u) << "frames stopping keep the last count";
    // A long pause: the first frame after it closes a window covering the whole pause.
    ndi::count_frame_at(16, 9, false, t0 + milliseconds(61000));
    EXPECT_EQ(NDI_FPS.load(), 2u);
    EXPECT_EQ(log.count("fps @ 16x9"), 0u) << "the capture loop counts without a log line";
    ndi::count_frame_at(8, 4, true, t0 + milliseconds(61300));
    // A frame at 61300 ms and one stamped before the window start both leave the window open, so
    // the value stays 2.
    ndi::count_frame_at(8, 4, true, t0 + milliseconds(500)); // earlier than the window start
    EXPECT_EQ(NDI_FPS.load(), 2u);
    EXPECT_EQ(ndi::get_status().find(R"("fps":2,)") != std::string::npos, true);
}

namespace {
// Runs a registered command and turns an ArgumentError thrown while decoding into an error answer;
// the find result is used unchecked, so name must be registered.
CommandAnswer call(const CommandRegistry& registry, const std::string& name, nlohmann::json args) {
    CommandArgs decoded(name, std::move(args));
    CommandContext ctx{decoded, nullptr, "main"};
    try {
        return registry.find(name)->body(ctx);
    } catch (const ArgumentError& e) {
        return CommandAnswer::error(e.what());
    }
}
} // namespace

TEST(NdiCommands, ConfigArgumentDecodesAsObjectOrArrayAndRefusesTheRest) {
    test::LogCapture log;
    CommandRegistry registry;
    ndi::register_commands(registry);
    struct Case {
        nlohmann::json args;
        std::string expect; // the name in the status, or a piece of the error
    };
    const std::vector<Case> cases = {
        {{{"config", {std::string(256, 'n'), 640, 480, 25}}}, std::string(256, 'n')},
        {{{"config", {{"name", "Obj"}, {"width", 1}, {"height", 2}, {"frameRate", 3}, {"extra", true}}}}, "Obj"},
        {{{"config", {"Arr", 640, 480, 25}}}, "Arr"},
        {{{"config", {"Arr", 640, 480}}}, "invalid length 3, expected struct NdiConfig with 4 elements"},
        {{{"config", {{"name", "X"}, {"width", 1}, {"height", 2}}}}, "missing field `frameRate` of struct NdiConfig"},
        {{{"config", {{"name", 5}, {"width", 1}, {"height", 2}, {"frameRate", 3}}}}, "expected a string for `name`"},
        {{{"config", {{"name", "X"}, {"width", -1}, {"height", 2}, {"frameRate", 3}}}}, "expected u32 for `width`"},
        {{{"config", {{"name", "X"}, {"width", 4294967296}, {"height", 2}, {"frameRate", 3}}}},
         "expected u32 for `width`"},
        {{{"config", {{"name", "X"}, {"width", 1.5}, {"height", 2}, {"frameRate", 3}}}}, "expected u32 for `width`"},
        {{{"config", "text"}}, "expected struct NdiConfig"},
        // What a config message refuses, the commands refuse too.
        {{{"config", {{"name", "X"}, {"width", 1}, {"height", 2}, {"frameRate", 0}}}},
         "expected a frame rate of at least 1 for `frameRate`"},
        {{{"config", {"", 640, 480, 25}}}, "expected a non-empty name for `name`"},
        {{{"config", {" \t", 640, 480, 25}}}, "expected a non-empty name for `name`"},
        {{{"config", {std::string(257, 'n'), 640, 480, 25}}},
         "a string of 257 bytes, expected at most 256 bytes for `name`"},
        {{{"config", nullptr}}, "invalid args `config`"},
        {nlohmann::json::object(), "missing required key config"},
    };
    for (const auto& c : cases) {
        // Both commands decode the same config argument, so each case must give the same outcome
        // from either.
        for (const char* command : {"update_ndi_config", "init_ndi_sender"}) {
            const auto answer = call(registry, command, c.args);
            if (answer.ok)
                EXPECT_NE(answer.body.find("\"name\":\"" + c.expect + "\""), std::string::npos) << answer.body;
            else
                EXPECT_NE(answer.body.find(c.expect), std::string::npos) << command << ": " << answer.body;
            // Expected names contain no space and error pieces do, so a space alone decides
            // whether ok is expected; 256 n's are accepted and 257 refused.
            EXPECT_EQ(answer.ok, c.expect.find(' ') == std::string::npos) << command << ": " << c.args.dump();
        }
    }
    // init_ndi_sender only stores the settings. (The status loads the runtime to tell whether
    // it is available, but nothing initialises it or makes a sender.)
    EXPECT_EQ(fake_ndi().initialize_calls, 0);
    EXPECT_TRUE(fake_ndi().creates.empty());
    // Arr at 640x480 was the last accepted case, and the failing cases after it left the stored
    // settings unchanged.
    EXPECT_NE(call(registry, "get_ndi_status", {}).body.find(R"("config":{"name":"Arr","width":640,)"),
              std::string::npos);
}
