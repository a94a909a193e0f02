// The datagrams the bridge sends, read back by liblo's oscdump.
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "child_process.hpp"
#include "osc_bridge/osc_message.hpp"

namespace sivra::osc_bridge {
namespace {

// Binds a loopback socket to port 0 so the system picks a free port, reads the number back, then
// closes the socket so oscdump can bind it.
std::uint16_t free_udp_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

void send_to_loopback(std::uint16_t port, const std::vector<std::uint8_t>& datagram) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
}

TEST(OscDump, ReadsEveryKindOfMessageTheBridgeSends) {
    // Without an argument oscdump prints the address and a space with no type letter; the
    // INT32_MIN case is written as -2147483647 - 1 because the literal 2147483648 is not an int.
    const struct {
        OscMessage message;
        std::string dumped; // oscdump's line after its time tag
    } cases[] = {
        {{"/triggers/strobe", std::int32_t{1}}, "/triggers/strobe i 1"},
        {{"/triggers/blackout/toggle", std::int32_t{1}}, "/triggers/blackout/toggle i 1"},
        {{"/show/cue/index", std::int32_t{-2147483647 - 1}}, "/show/cue/index i -2147483648"},
        {{"/show/cue/index", std::monostate{}}, "/show/cue/index "},
        {{"/cue", std::monostate{}}, "/cue "},
        {{"/live/1/speed", 0.5f}, "/live/1/speed f 0.500000"},
        {{"/live/1/variance", 0.8f}, "/live/1/variance f 0.800000"},
        {{"/live/1/brightness", -1.25f}, "/live/1/brightness f -1.250000"},
    };
    const std::uint16_t port = free_udp_port();
    testing::ChildProcess dump({"oscdump", "-L", std::to_string(port)});
    // oscdump prints nothing when it is ready: send a probe until it shows up.
    const auto probe = encode_osc_message("/probe", std::monostate{});
    bool ready = false;
    // A datagram sent before oscdump binds the port is lost, so probes repeat every 100 ms, up to
    // 50 times or about five seconds.
    for (int i = 0; i < 50 && !ready; ++i) {
        send_to_loopback(port, probe);
        ready = dump.wait_for("/probe", std::chrono::milliseconds(100)).has_value();
    }
    ASSERT_TRUE(ready) << "oscdump did not start";

    for (const auto& c : cases) {
        // The line count before sending is passed to wait_for so that the two /show/cue/index
        // cases each match their own output line, not an earlier one.
        const std::size_t from = dump.line_count();
        send_to_loopback(port, encode_osc_message(c.message.address, c.message.argument));
        const auto line = dump.wait_for(c.message.address, std::chrono::seconds(2), from);
        ASSERT_TRUE(line.has_value()) << c.dumped;
        // Everything after the first space, where the time tag ends, is compared.
        const auto space = line->find(' '); // after the time tag
        EXPECT_EQ(line->substr(space + 1), c.dumped);
    }
    // No line printed by oscdump may contain "error".
    EXPECT_EQ(dump.count("error"), 0u);
}

} // namespace
} // namespace sivra::osc_bridge
