// The bridge through sivra-headless: commands on stdin, a WebSocket client, and a UDP
// receiver standing in for the lighting controller, all on loopback.
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "child_process.hpp"
#include "udp_test_receiver.hpp"
#include "support/ws_test_client.hpp"

namespace sivra::osc_bridge {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::UdpTestReceiver;
using sivra::test::WsTestClient;
using Datagram = std::vector<std::uint8_t>;

constexpr std::uint16_t kPort = 9998;
// How long a wait on something that should come soon may take on a busy machine before the
// test gives up; a passing run never waits this long.
constexpr auto kPatience = 30s;
const std::string kStarted = R"("ok":"OSC Bridge started on port 9998")";
const std::string kListening = "[OSC Bridge] WebSocket server listening on port 9998";

Datagram bytes(std::string_view s) { return Datagram(s.begin(), s.end()); }
using namespace std::string_view_literals;

std::string config_for(const UdpTestReceiver& receiver) {
    return R"({"type":"config","oscIp":"127.0.0.1","oscPort":)" + std::to_string(receiver.port()) +
           R"(,"cueMid":{"address":"/cue/mid","argument":7}})";
}
const std::string kEnergy50 = R"({"type":"energy","energy":50,"bass":0,"mid":40,"high":0,"timestamp":1})";

// The listening TCP sockets on `port` from /proc/net/tcp{,6}: "address:port" in the kernel's hex.
std::vector<std::string> listeners(const char* table, std::uint16_t port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // header
    char port_hex[8];
    std::snprintf(port_hex, sizeof port_hex, ":%04X", port);
    std::vector<std::string> out;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, st;
        fields >> slot >> local >> remote >> st;
        if (st == "0A" && local.size() > 5 && local.substr(local.size() - 5) == port_hex) out.push_back(local);
    }
    return out;
}

class BridgeEndToEnd : public ::testing::Test {
protected:
    void start_and_wait() {
        ASSERT_NE(host.call(next_id++, "start_osc_bridge").find(kStarted), std::string::npos);
        ASSERT_TRUE(host.wait_for(kListening, kPatience));
    }
    void connect(WsTestClient& client) {
        ASSERT_FALSE(client.connect(kPort)) << "handshake failed";
        // Messages go out in 4 KiB frames: a text over the cap is then refused once the bridge has
        // read it all, and the bridge's Close frame arrives instead of a reset of unread bytes.
        client.fragment(4096);
        ASSERT_TRUE(host.wait_for("[OSC Bridge] Client connected from 127.0.0.1:", kPatience));
    }
    // Sends a config aimed at the receiver and waits until the bridge has taken it.
    void aim(WsTestClient& client, const UdpTestReceiver& receiver) {
        const std::size_t from = host.line_count();
        ASSERT_FALSE(client.send_text(config_for(receiver)));
        ASSERT_TRUE(host.wait_for("[OSC Bridge] UDP socket bound, target: 127.0.0.1:" + std::to_string(receiver.port()),
                                  kPatience, from));
    }
    void TearDown() override { EXPECT_EQ(host.finish(), 0); }

    ChildProcess host;
    int next_id = 1;
};

TEST_F(BridgeEndToEnd, OverlappingStartsLaunchOneServerListeningOnLoopbackOnly) {
    host.send_line(R"({"id":1,"cmd":"start_osc_bridge"})");
    host.send_line(R"({"id":2,"cmd":"start_osc_bridge"})");
    ASSERT_TRUE(host.wait_for(R"({"id":1,)", kPatience));
    ASSERT_TRUE(host.wait_for(R"({"id":2,)", kPatience));
    EXPECT_EQ(host.count(kStarted), 1u);
    EXPECT_EQ(host.count(R"("ok":"OSC Bridge already running")"), 1u);
    ASSERT_TRUE(host.wait_for(kListening, kPatience));
    EXPECT_NE(host.call(3, "is_osc_bridge_running").find(R"("ok":true)"), std::string::npos);

    EXPECT_EQ(listeners("/proc/net/tcp", kPort), std::vector<std::string>{"0100007F:270E"});
    EXPECT_TRUE(listeners("/proc/net/tcp6", kPort).empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(host.count("[OSC Bridge] Spawn started"), 1u);
}

TEST_F(BridgeEndToEnd, EnergyBecomesByteExactDatagramsAndARefusedConfigChangesNothing) {
    start_and_wait();
    UdpTestReceiver receiver;
    WsTestClient client;
    connect(client);
    aim(client, receiver);

    // Refused whole: neither the host nor the cues move.
    ASSERT_FALSE(client.send_text(R"({"type":"config","oscIp":"127.0.0.2","oscPort":70000})"));
    ASSERT_FALSE(client.send_text(R"({"type":"config","oscIp":"127.0.0.3","cueMid":{"address":"/x","argument":2.5}})"));
    ASSERT_TRUE(host.wait_for("[OSC Bridge] Parse error: `argument` must be an integer, got 2.5", kPatience));
    EXPECT_EQ(host.count("[OSC Bridge] Parse error: `oscPort` out of range"), 1u);
    EXPECT_EQ(host.count("[OSC Bridge] Config update received"), 1u);

    std::this_thread::sleep_for(600ms); // past the zone change spacing of the run's start
    ASSERT_FALSE(client.send_text(kEnergy50));
    const auto got = receiver.receive_through("/live/1/variance", kPatience);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], bytes("/cue/mid\0\0\0\0,i\0\0\0\0\0\x07"sv)); // zone Mid with the configured cue
    EXPECT_EQ(got[1], bytes("/live/1/energy\0\0,f\0\0\x3f\0\0\0"sv));
    EXPECT_EQ(got[2], bytes("/live/1/brightness\0\0,f\0\0\x3f\x26\x66\x66"sv));
    // Excitement goes through a power function; its bytes are checked in form only.
    ASSERT_EQ(got[3].size(), 28u);
    EXPECT_EQ(Datagram(got[3].begin(), got[3].begin() + 24), bytes("/live/1/excitement\0\0,f\0\0"sv));
    EXPECT_EQ(got[4], bytes("/live/1/speed\0\0\0,f\0\0\x3f\x0c\xcc\xcd"sv));
    EXPECT_EQ(got[5], bytes("/live/1/variance\0\0\0\0,f\0\0\x3e\xe1\x47\xae"sv));
    EXPECT_FALSE(receiver.receive(200ms).has_value());

    // A binary message changes nothing; a ping is answered with its payload.
    ASSERT_FALSE(client.send_binary(std::vector<std::uint8_t>(kEnergy50.begin(), kEnergy50.end())));
    EXPECT_FALSE(receiver.receive(200ms).has_value());
    client.ping("are you there");
    for (const auto deadline = std::chrono::steady_clock::now() + kPatience;
         !client.last_pong && std::chrono::steady_clock::now() < deadline;)
        EXPECT_EQ(client.read_for(100ms), boost::asio::error::timed_out) << "a message came with the pong";
    EXPECT_EQ(client.last_pong, "are you there");
}

TEST_F(BridgeEndToEnd, ANamedTargetIsLookedUpForIPv4AndUsed) {
    start_and_wait();
    UdpTestReceiver receiver;
    WsTestClient client;
    connect(client);
    ASSERT_FALSE(client.send_text(R"({"type":"config","oscIp":"localhost","oscPort":)" + std::to_string(receiver.port()) + "}"));
    // The look-up runs beside the messages; until it answers, datagrams are dropped.
    bool arrived = false;
    for (const auto deadline = std::chrono::steady_clock::now() + kPatience;
         !arrived && std::chrono::steady_clock::now() < deadline;) {
        ASSERT_FALSE(client.send_text(kEnergy50));
        arrived = !receiver.receive_through("/live/1/variance", 50ms).empty();
    }
    EXPECT_TRUE(arrived);
}

TEST_F(BridgeEndToEnd, AConnectionDroppedWithoutCloseEndsSilentlyWithoutBlackout) {
    start_and_wait();
    UdpTestReceiver receiver;
    WsTestClient client;
    connect(client);
    aim(client, receiver);
    client.drop();
    EXPECT_FALSE(receiver.receive(500ms).has_value());
    EXPECT_EQ(host.count("[OSC Bridge] WebSocket error"), 0u);
    EXPECT_EQ(host.count("[OSC Bridge] Client disconnected"), 0u);
}

TEST_F(BridgeEndToEnd, ForeignOriginsAreRefusedAndTheApplicationsOwnAccepted) {
    start_and_wait();
    // The development server's page is foreign outside development mode.
    for (const char* foreign : {"http://evil.example", "null", "http://localhost:3000"}) {
        WsTestClient client;
        unsigned status = 0;
        EXPECT_TRUE(client.connect(kPort, std::string(foreign), &status)) << foreign;
        EXPECT_EQ(status, 403u) << foreign;
        EXPECT_TRUE(host.wait_for(std::string("[OSC Bridge] WebSocket handshake failed: origin ") + foreign +
                                      " is not allowed", kPatience));
    }
    for (const char* own : {"sivra://localhost"}) {
        WsTestClient client;
        EXPECT_FALSE(client.connect(kPort, std::string(own))) << own;
    }
}

TEST_F(BridgeEndToEnd, TextMessagesAreCappedAt64KiB) {
    start_and_wait();
    UdpTestReceiver receiver;
    WsTestClient client;
    connect(client);
    aim(client, receiver);

    // Just under the cap: an energy message padded with a key the reader ignores.
    std::string padded = kEnergy50;
    padded.insert(padded.size() - 1, R"(,"pad":")" + std::string(65536 - padded.size() - 9, 'x') + "\"");
    ASSERT_EQ(padded.size(), 65536u);
    ASSERT_FALSE(client.send_text(padded));
    EXPECT_FALSE(receiver.receive_through("/live/1/variance", kPatience).empty());

    ASSERT_FALSE(client.send_text(padded + " "));
    EXPECT_EQ(client.read_for(kPatience), boost::beast::websocket::error::closed);
    EXPECT_EQ(client.close_reason().code, boost::beast::websocket::close_code::too_big);
    EXPECT_TRUE(host.wait_for("[OSC Bridge] WebSocket error:", kPatience));
}

TEST_F(BridgeEndToEnd, StopThenStartServesAgainAndKeepsTheBlackoutBelief) {
    start_and_wait();
    UdpTestReceiver receiver;
    {
        WsTestClient client;
        connect(client);
        aim(client, receiver);
        client.close(); // a Close message: the lights go dark
        const auto dark = receiver.receive(kPatience);
        ASSERT_TRUE(dark.has_value());
        EXPECT_EQ(*dark, bytes("/triggers/blackout/toggle\0\0\0,i\0\0\0\0\0\x01"sv));
        ASSERT_TRUE(host.wait_for("[OSC Bridge] Client disconnected - blackout", kPatience));
    }

    EXPECT_NE(host.call(next_id++, "stop_osc_bridge").find(R"("ok":"OSC Bridge stop requested")"), std::string::npos);
    EXPECT_NE(host.call(next_id++, "is_osc_bridge_running").find(R"("ok":false)"), std::string::npos);
    // At once, while the old server may still hold the port for up to 100 ms.
    const std::size_t from = host.line_count();
    ASSERT_NE(host.call(next_id++, "start_osc_bridge").find(kStarted), std::string::npos);
    ASSERT_TRUE(host.wait_for(kListening, kPatience, from));
    ASSERT_TRUE(host.wait_for("[OSC Bridge] Stopped", kPatience)); // the old run's server
    EXPECT_NE(host.call(next_id++, "is_osc_bridge_running").find(R"("ok":true)"), std::string::npos);

    // The new run knows the controller is dark and turns the lights on with the first sound.
    WsTestClient client;
    connect(client);
    aim(client, receiver);
    ASSERT_FALSE(client.send_text(kEnergy50));
    const auto first = receiver.receive(kPatience);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, bytes("/triggers/blackout/toggle\0\0\0,i\0\0\0\0\0\x01"sv));
    EXPECT_TRUE(host.wait_for("[OSC Bridge] Lights ON", kPatience));
}

TEST_F(BridgeEndToEnd, AfterAStopConnectedClientsAreStillServedButNoNewOneIsAccepted) {
    start_and_wait();
    UdpTestReceiver receiver;
    WsTestClient client;
    connect(client);
    aim(client, receiver);
    host.call(next_id++, "stop_osc_bridge");
    ASSERT_TRUE(host.wait_for("[OSC Bridge] Stopped", kPatience));

    ASSERT_FALSE(client.send_text(kEnergy50));
    EXPECT_FALSE(receiver.receive_through("/live/1/variance", kPatience).empty());
    WsTestClient late;
    EXPECT_EQ(late.connect(kPort), boost::asio::error::connection_refused);
}

// Holds 127.0.0.1:9998 the way another program would.
class PortHolder {
public:
    PortHolder() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(kPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1; // connections of earlier tests may linger in TIME_WAIT
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 1) == 0;
    }
    ~PortHolder() { release(); }
    bool held() const { return held_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool held_ = false;
};

TEST_F(BridgeEndToEnd, APortHeldElsewhereEndsTheRunAndClearsTheFlag) {
    PortHolder holder;
    ASSERT_TRUE(holder.held());
    EXPECT_NE(host.call(next_id++, "start_osc_bridge").find(kStarted), std::string::npos);
    ASSERT_TRUE(host.wait_for("[OSC Bridge] Error: Failed to bind port 9998: ", kPatience));
    ASSERT_TRUE(host.wait_for("[OSC Bridge] Stopped", kPatience));
    EXPECT_NE(host.call(next_id++, "is_osc_bridge_running").find(R"("ok":false)"), std::string::npos);
    holder.release();
    start_and_wait(); // the flag is free for a new run
}

TEST_F(BridgeEndToEnd, ARunThatFailsToBindLeavesANewerRunAlone) {
    PortHolder holder;
    ASSERT_TRUE(holder.held());
    host.call(next_id++, "start_osc_bridge"); // waits for the port
    host.call(next_id++, "stop_osc_bridge");
    ASSERT_NE(host.call(next_id++, "start_osc_bridge").find(kStarted), std::string::npos);
    ASSERT_TRUE(host.wait_for("[OSC Bridge] Stopped", kPatience)); // the first run gives up
    holder.release();
    ASSERT_TRUE(host.wait_for(kListening, kPatience)); // the second run binds once the port is free
    EXPECT_NE(host.call(next_id++, "is_osc_bridge_running").find(R"("ok":true)"), std::string::npos);
    EXPECT_EQ(host.count("[OSC Bridge] Stopped"), 1u);
}

} // namespace
} // namespace sivra::osc_bridge
