// The frame server driven through sivra-headless, with the stand-in NDI runtime writing what
// it receives to a file, and WebSocket clients on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "frame_server_fixture.hpp"

using namespace std::chrono_literals;
using sivra::test::frame_message;
using sivra::test::HeadlessProcess;
using sivra::test::TempDir;
using sivra::test::WsTestClient;

namespace {
constexpr unsigned short kPort = sivra::test::kPort;
using sivra::test::kPatience;
using sivra::test::Fixture;
using sivra::test::listeners_on_port;
using sivra::test::status_of;
} // namespace

TEST(FrameServer, StartStopAndRestartReuseTheSender) {
    Fixture f;
    // Stop before any start: null, the stop line, and nothing shut down.
    auto stopped = f.app.call("stop_ndi_server");
    EXPECT_TRUE(stopped["ok"].is_null()) << stopped.dump();
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Native NDI server stopped"));
    EXPECT_EQ(f.count_lines_with("[NDI] WebSocket server shutting down"), 0u);

    f.start_and_wait_ready();
    auto again = f.app.call("start_ndi_server");
    EXPECT_EQ(again["ok"]["type"], "status") << again.dump();
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Server already running"));
    f.settle();
    EXPECT_EQ(f.count_lines_with("[NDI] WebSocket server listening on ws://localhost:9900"), 1u);

    WsTestClient client;
    ASSERT_FALSE(client.connect(kPort));
    ASSERT_TRUE(client.read_text());

    EXPECT_TRUE(f.app.call("stop_ndi_server")["ok"].is_null());
    EXPECT_TRUE(f.app.wait_for_text("[NDI] WebSocket server shutting down"));
    // The stop ends the clients as well, and the port is closed.
    while (client.read_text()) {
    }
    EXPECT_FALSE(client.read_timed_out()) << "the client was not ended by the stop: " << client.last_error().message();
    WsTestClient late;
    EXPECT_TRUE(late.connect(kPort));
    EXPECT_NE(f.app.call("get_ndi_status")["ok"]["ndiActive"], true);

    f.start_and_wait_ready();
    EXPECT_EQ(f.count_lines_with("[NDI] WebSocket server listening on ws://localhost:9900"), 2u);
    EXPECT_EQ(f.count_lines_with("[NDI] Sender already initialized"), 1u);
    EXPECT_EQ(f.fake_count("create name=Tavrilume-SIVRA groups=none clock_video=1 clock_audio=0"), 1u);
    EXPECT_EQ(f.fake_count("create"), 1u);
    EXPECT_EQ(f.app.call("get_ndi_status")["ok"]["ndiActive"], true) << "a reused sender is active again";
    WsTestClient reconnect;
    EXPECT_FALSE(reconnect.connect(kPort));
    reconnect.close();
    EXPECT_EQ(f.app.finish(), 0);
}

TEST(FrameServer, ClientsStatusOriginsAndLoopbackOnly) {
    Fixture f;
    f.start_and_wait_ready();

    EXPECT_EQ(listeners_on_port(), std::vector<std::string>{"0100007F:26AC"}) << "listens on 127.0.0.1 only";

    WsTestClient a;
    WsTestClient b;
    const auto connecting = std::chrono::steady_clock::now();
    ASSERT_FALSE(a.connect(kPort));                         // no Origin: not a browser
    ASSERT_FALSE(b.connect(kPort, "sivra://localhost"));    // the application's own page

    // Two status messages right after the handshake, then one a second: the third cannot come
    // sooner than a second after the connection began (a busy machine only delays it).
    auto first = status_of(a.read_text());
    auto second = status_of(a.read_text());
    ASSERT_EQ(first["type"], "status");
    ASSERT_EQ(second["type"], "status");
    auto third = status_of(a.read_text());
    EXPECT_GE(std::chrono::steady_clock::now() - connecting, 950ms) << "the third status came early";
    EXPECT_EQ(third["clients"], 2) << third.dump();
    EXPECT_EQ(third["ndiActive"], true);
    f.settle();
    EXPECT_EQ(f.count_lines_with("[NDI] Client connected from 127.0.0.1:"), 2u);

    // The development server's page is a foreign one outside development mode.
    for (const std::string origin : {"http://evil.example", "null", "http://localhost:3001", "http://localhost:3000"}) {
        WsTestClient foreign;
        EXPECT_TRUE(foreign.connect(kPort, origin)) << origin;
        EXPECT_TRUE(f.app.wait_for_text("[NDI] WebSocket handshake failed: origin '" + origin + "' is not allowed"))
            << origin;
    }

    // Settings by text message; frames in every format reach the runtime.
    ASSERT_FALSE(a.send_text(R"({"type":"config","frameRate":30})"));
    ASSERT_FALSE(a.send_binary(frame_message(0, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_TRUE(f.fake_saw("frame BGRA 2x1 stride=8 rate=30/1 aspect=1.7778 format=1 head=0302010407060508"));
    ASSERT_FALSE(a.send_text(R"({"type":"config","frameRate":0})"));
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Ignoring frame rate 0 in config message; keeping 30fps"));
    ASSERT_FALSE(b.send_binary(frame_message(1, 1, 2, {9, 8, 7, 6, 5, 4, 3, 2})));
    EXPECT_TRUE(f.fake_saw("frame BGRA 1x2 stride=4 rate=30/1 aspect=1.7778 format=1 head=0908070605040302"));
    ASSERT_FALSE(b.send_binary(frame_message(2, 2, 1, {10, 20, 30, 40})));
    EXPECT_TRUE(f.fake_saw("frame UYVY 2x1 stride=4 rate=30/1 aspect=1.7778 format=1 head=0a141e28"));
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Config updated: Tavrilume-SIVRA @ 1920x1080 30fps"));

    // Bad frames are logged and dropped; the connection stays.
    ASSERT_FALSE(a.send_binary(frame_message(2, 2, 1, std::vector<std::uint8_t>(8, 1))));
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Invalid frame: expected 4 bytes, got 8"));
    ASSERT_FALSE(a.send_binary(frame_message(0, 0, 7, {})));
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Invalid frame: expected 0 bytes, got 0"));
    ASSERT_FALSE(a.send_binary({0, 1, 0, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Frame too small: 8 bytes"));

    // A 4K UYVY frame fits the limits.
    ASSERT_FALSE(b.send_binary(frame_message(2, 3840, 2160, std::vector<std::uint8_t>(3840u * 2160u * 2u, 0x80))));
    EXPECT_TRUE(f.fake_saw("frame UYVY 3840x2160 stride=7680 rate=30/1"));

    // A 4K RGBA frame in one WebSocket frame is over the frame limit: that client alone ends.
    (void)a.send_binary(frame_message(0, 3840, 2160, std::vector<std::uint8_t>(3840u * 2160u * 4u, 0x10)));
    EXPECT_TRUE(f.app.wait_for_text("[NDI] WebSocket error: The WebSocket frame exceeded the locally configured limit", kPatience));
    while (a.read_text()) {
    }
    EXPECT_EQ(f.fake_count("3840x2160 stride=15360"), 0u);
    // The other client's next statuses count one client once the server has let the first go.
    nlohmann::json status;
    for (const auto deadline = std::chrono::steady_clock::now() + kPatience;
         std::chrono::steady_clock::now() < deadline;) {
        status = status_of(b.read_text());
        if (status.is_null() || status["clients"] == 1) break;
    }
    EXPECT_EQ(status["clients"], 1) << status.dump();
    b.close();
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Client disconnected"));
}

TEST(FrameServer, MessageLimitCountsFragmentsTogether) {
    Fixture f;
    f.start_and_wait_ready();
    // A client that fragments: 20 MB in 1 MiB frames is one allowed message...
    WsTestClient c;
    ASSERT_FALSE(c.connect(kPort));
    c.fragment(1 << 20);
    ASSERT_FALSE(c.send_binary(frame_message(1, 2560, 2048, std::vector<std::uint8_t>(2560u * 2048u * 4u, 3))));
    EXPECT_TRUE(f.fake_saw("frame BGRA 2560x2048 stride=10240"));
    // ...and more than 64 MiB in such frames is not.
    (void)c.send_binary(std::vector<std::uint8_t>((64u << 20) + 1, 1));
    while (c.read_text()) { // the server closes; the client answers the close
    }
    EXPECT_TRUE(f.app.wait_for_text("[NDI] WebSocket error: The WebSocket message exceeded the locally configured limit"));
    EXPECT_EQ(f.count_lines_with("The WebSocket frame exceeded"), 0u);
}

TEST(FrameServer, ASlowSendDoesNotStallOtherClients) {
    // Every send to the runtime takes 8 s; the client that sent waits, the other one does not.
    Fixture f(std::map<std::string, std::string>{{"FAKE_NDI_SEND_DELAY_MS", "8000"}});
    f.start_and_wait_ready();
    WsTestClient sender;
    WsTestClient watcher;
    ASSERT_FALSE(sender.connect(kPort));
    ASSERT_FALSE(watcher.connect(kPort));
    ASSERT_TRUE(watcher.read_text());
    ASSERT_TRUE(watcher.read_text());
    ASSERT_FALSE(sender.send_binary(frame_message(1, 1, 1, {1, 2, 3, 4})));
    ASSERT_TRUE(f.fake_saw("send begins"));
    // Two more statuses (a second apart) while the send still takes its time.
    ASSERT_TRUE(watcher.read_text());
    ASSERT_TRUE(watcher.read_text());
    EXPECT_EQ(f.fake_count("frame BGRA 1x1"), 0u) << "status messages waited for the send";
    EXPECT_TRUE(f.fake_saw("frame BGRA 1x1"));
}
