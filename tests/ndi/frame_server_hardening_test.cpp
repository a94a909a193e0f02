// The frame server against a faulty or hostile local peer: overlapping starts, a stop during
// a flood of connections, oversized and deeply nested texts, log floods, half-open
// handshakes under a descriptor limit, and foreign page origins.
#include <gtest/gtest.h>

#include <atomic>
#include <sys/resource.h>

#include "frame_server_fixture.hpp"

using namespace std::chrono_literals;
using namespace sivra::test;

namespace {
// Starts the server and waits until the sender is ready.
void start(Fixture& f) { f.start_and_wait_ready(); }

std::string nested_text(std::size_t depth, const std::string& tail) {
    return R"({"type":"config","junk":)" + std::string(depth, '[') + std::string(depth, ']') + tail + "}";
}
} // namespace

TEST(FrameServerHardening, OverlappingStartsEndWithExactlyOneListener) {
    Fixture f;
    for (int trial = 0; trial < 5; ++trial) {
        // Two starts on their way before either answers, then their answers.
        const int first_id = 1000 + 2 * trial;
        for (int id : {first_id, first_id + 1})
            f.app.send_raw(R"({"id":)" + std::to_string(id) + R"(,"cmd":"start_ndi_server"})");
        for (int id : {first_id, first_id + 1}) {
            const auto line = f.app.wait_for(
                [&](const std::string& l) { return l.rfind("{\"id\":" + std::to_string(id) + ",", 0) == 0; });
            ASSERT_TRUE(line) << "trial " << trial << ", id " << id;
            const auto answer = nlohmann::json::parse(f.app.lines()[*line]);
            EXPECT_TRUE(answer.contains("ok")) << answer.dump();
        }
        EXPECT_EQ(listeners_on_port().size(), 1u) << "trial " << trial;
        WsTestClient client;
        EXPECT_FALSE(client.connect(kPort)) << "trial " << trial;
        client.close();
        // Stop and start at once: the new start must not find the old server.
        EXPECT_TRUE(f.app.call("stop_ndi_server")["ok"].is_null());
        EXPECT_TRUE(f.app.call("start_ndi_server").contains("ok"));
        EXPECT_EQ(listeners_on_port().size(), 1u) << "trial " << trial;
        EXPECT_TRUE(f.app.call("stop_ndi_server")["ok"].is_null());
        EXPECT_TRUE(eventually([] { return listeners_on_port().empty(); })) << "trial " << trial;
    }
}

TEST(FrameServerHardening, AStartThatCannotBindAnswersAnError) {
    Fixture f;
    // Someone else listens on the port.
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(other, 0);
    const int reuse = 1; // connections of earlier tests may linger on the port
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(other, 4), 0);
    const auto refused = f.app.call("start_ndi_server");
    EXPECT_EQ(refused["err"], "Failed to bind WebSocket server: Address already in use") << refused.dump();
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Failed to bind WebSocket server: Address already in use"));
    ::close(other);
    // Nothing is left believing it runs: the next start listens.
    const auto started = f.app.call("start_ndi_server");
    EXPECT_TRUE(started.contains("ok")) << started.dump();
    EXPECT_EQ(listeners_on_port().size(), 1u);
    EXPECT_EQ(f.app.finish(), 0);
}

TEST(FrameServerHardening, AStopEndsEveryClientAcceptedBeforeIt) {
    raise_descriptor_limit();
    Fixture f;
    for (int trial = 0; trial < 3; ++trial) {
        start(f);
        std::atomic<bool> flooding{true};
        std::mutex mutex;
        std::vector<int> connections;
        std::vector<std::thread> flooders;
        for (int t = 0; t < 4; ++t)
            flooders.emplace_back([&] {
                while (flooding.load()) {
                    const int fd = open_silent_connection(kPort);
                    if (fd < 0) continue;
                    std::lock_guard lock(mutex);
                    connections.push_back(fd);
                }
            });
        // The stop comes while connections are on their way in.
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return connections.size() >= 50;
        }));
        EXPECT_TRUE(f.app.call("stop_ndi_server")["ok"].is_null());
        flooding.store(false);
        for (auto& t : flooders) t.join();
        ASSERT_FALSE(connections.empty());
        std::size_t still_open = 0;
        for (int fd : connections) {
            still_open += !closed_by_peer(fd, 10s);
            ::close(fd);
        }
        EXPECT_EQ(still_open, 0u) << "trial " << trial << " of " << connections.size() << " connections";
        EXPECT_EQ(f.app.call("get_ndi_status")["ok"]["clients"], 0) << "trial " << trial;
    }
}

TEST(FrameServerHardening, OversizedAndNestedConfigTextsCostNoMemory) {
    Fixture f;
    start(f);
    const std::uint64_t before = resident_bytes(f.app.pid());
    // A 61 MiB text of nested arrays in 1 MiB fragments: the connection ends at the text limit.
    {
        WsTestClient hostile;
        ASSERT_FALSE(hostile.connect(kPort));
        hostile.fragment(1 << 20);
        const std::size_t depth = 32u << 20;
        std::string text = R"({"type":"config","junk":)";
        text.append(depth - 12, '[');
        text.append(depth - 12, ']');
        text += "}";
        (void)hostile.send_text(text);
        while (hostile.read_text()) {
        }
    }
    EXPECT_TRUE(f.app.wait_for_text(
        "[NDI] WebSocket error: The WebSocket text message exceeded the locally configured limit"));
    // Nested as deep as the limit allows: skipped, while the rest of the message applies.
    WsTestClient c;
    ASSERT_FALSE(c.connect(kPort));
    const std::string deep = nested_text(30000, R"(,"frameRate":25)");
    ASSERT_LT(deep.size(), 64u * 1024u);
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(c.send_text(deep));
    ASSERT_TRUE(f.app.wait_for_text("[NDI] Config updated: Tavrilume-SIVRA @ 1920x1080 25fps"));
    EXPECT_EQ(f.app.call("get_ndi_status")["ok"]["config"]["frameRate"], 25);
    const std::uint64_t after = resident_bytes(f.app.pid());
    EXPECT_LT(after, before + (64u << 20)) << "resident memory grew from " << before << " to " << after;
}

TEST(FrameServerHardening, APeerCannotFloodTheLogNorTheStatus) {
    Fixture f;
    start(f);
    WsTestClient c;
    ASSERT_FALSE(c.connect(kPort));
    for (int i = 0; i < 3000; ++i) ASSERT_FALSE(c.send_binary({0, 1}));
    // The lines held back are told once a second passes, at the next one.
    std::this_thread::sleep_for(1100ms); // at least a second: a busy machine only makes it longer
    ASSERT_FALSE(c.send_binary({0, 1}));
    ASSERT_TRUE(f.app.wait_for_text("more lines about this client's messages were not logged"));
    f.settle();
    EXPECT_LE(f.count_lines_with("[NDI] Frame too small: 2 bytes"), 15u);
    // A good frame still goes through on the same connection.
    ASSERT_FALSE(c.send_binary(frame_message(1, 1, 1, {1, 2, 3, 4})));
    EXPECT_TRUE(f.fake_saw("frame BGRA 1x1"));

    // A source name longer than any real one is refused; a real one is taken.
    WsTestClient d;
    ASSERT_FALSE(d.connect(kPort));
    ASSERT_FALSE(d.send_text(R"({"type":"config","name":")" + std::string(1000, 'x') + R"(","width":1280})"));
    EXPECT_TRUE(f.app.wait_for_text(
        "[NDI] Ignoring a name of 1000 bytes in config message (at most 256); keeping 'Tavrilume-SIVRA'"));
    ASSERT_FALSE(d.send_text(R"({"type":"config","name":""})"));
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Ignoring an empty name in config message; keeping 'Tavrilume-SIVRA'"));
    ASSERT_FALSE(d.send_text(R"({"type":"config","name":"Stage Left"})"));
    EXPECT_TRUE(f.app.wait_for_text("[NDI] Config updated: Stage Left @ 1280x1080 60fps"));
    const auto status = f.app.call("get_ndi_status")["ok"];
    EXPECT_EQ(status["config"]["name"], "Stage Left");
    EXPECT_EQ(status["config"]["width"], 1280);
}

TEST(FrameServerHardening, HalfOpenHandshakesUnderADescriptorLimitLeaveRoomForAGoodClient) {
    raise_descriptor_limit();
    Fixture f;
    // The limit the fault showed under, in miniature: more half-open connections than descriptors.
    const rlimit small{128, 128};
    ASSERT_EQ(prlimit(f.app.pid(), RLIMIT_NOFILE, &small, nullptr), 0);
    start(f);
    std::vector<int> silent;
    for (int i = 0; i < 300; ++i) {
        const int fd = open_silent_connection(kPort);
        ASSERT_GE(fd, 0) << i;
        silent.push_back(fd);
    }
    const std::size_t lines_before = f.app.lines().size();
    const auto watched_from = std::chrono::steady_clock::now();
    WsTestClient good;
    ASSERT_FALSE(good.connect(kPort));
    EXPECT_TRUE(good.read_text());
    std::this_thread::sleep_for(2s);
    std::size_t accept_errors = 0;
    const auto lines = f.app.lines();
    const auto watched = std::chrono::steady_clock::now() - watched_from;
    for (std::size_t i = lines_before; i < lines.size(); ++i)
        accept_errors += lines[i].find("[NDI] Accept error") != std::string::npos;
    // At most about 12 a second, however long a busy machine made the watch.
    EXPECT_LE(accept_errors, 25u * static_cast<std::size_t>(std::chrono::ceil<std::chrono::seconds>(watched).count()) / 2)
        << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(watched).count() << " ms";
    EXPECT_LE(open_descriptors(f.app.pid()), 128u);
    EXPECT_TRUE(good.read_text()) << "the good client is still served";
    for (int fd : silent) ::close(fd);
}

TEST(FrameServerHardening, TheDevelopmentServersPageOnlyInDevelopmentMode) {
    Fixture f(std::map<std::string, std::string>{{"SIVRA_DEV_SERVER", "1"}});
    start(f);
    for (const std::string origin : {"http://localhost:3000", "http://127.0.0.1:3000", "sivra://localhost"}) {
        WsTestClient dev;
        EXPECT_FALSE(dev.connect(kPort, origin)) << origin;
        dev.close();
    }
    WsTestClient foreign;
    EXPECT_TRUE(foreign.connect(kPort, std::string("http://localhost:3001")));
}
