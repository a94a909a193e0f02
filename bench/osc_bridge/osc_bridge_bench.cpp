// Throughput and latency of the OSC bridge through one WebSocket client on loopback:
//   build/bin/osc_bridge_bench [messages=100000] [round trips=5000]
// Runs the bridge's server in this process on port 9998 (it must be free), aims it at a UDP
// receiver on 127.0.0.1 and reports
//   - energy messages per second through one client (send of the first message to the
//     datagrams of the last), and
//   - the latency from a message's WebSocket send to its /live/1/variance datagram
//     (median, p99, max), one message in flight at a time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "main/process_state.hpp"
#include "osc_bridge/bridge_constants.hpp"
#include "osc_bridge/incoming_message.hpp"
#include "osc_bridge/server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Bound to loopback port 0 so the kernel picks a free port, read back with getsockname and handed
// to the bridge in the config message; a 32 MiB receive buffer is requested so the throughput
// burst queues instead of being dropped.
struct Receiver {
    int fd;
    std::uint16_t port;
    Receiver() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int big = 32 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    // True when a /live/1/variance datagram arrived within `timeout_ms`.
    bool next_variance(int timeout_ms) {
        char buf[512];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) != 1) return false;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n >= 17 && std::string_view(buf, 17) == std::string_view("/live/1/variance\0", 17)) return true;
        }
    }
};

std::string energy_message(int i) {
    // Energy follows a sine between 20 and 80, bass is 0.8 of it, and the timestamp rises by one
    // per message.
    const double e = 50.0 + 30.0 * std::sin(i / 10.0);
    return R"({"type":"energy","energy":)" + std::to_string(e) + R"(,"bass":)" + std::to_string(e * 0.8) +
           R"(,"mid":40.5,"high":12,"timestamp":)" + std::to_string(1700000000000LL + i) + "}";
}

// The vector is taken by value, so sorting leaves the caller's order alone; the index is floor(p *
// n) capped at n - 1: p = 0.99 over 5000 values picks index 4950.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int round_trips = argc > 2 ? std::atoi(argv[2]) : 5000;

    // The reader alone, for reference.
    {
        std::vector<std::string> texts;
        for (int i = 0; i < 1000; ++i) texts.push_back(energy_message(i));
        const auto t0 = Clock::now();
        std::size_t ok = 0;
        for (int round = 0; round < 200; ++round)
            for (const auto& t : texts) ok += sivra::osc_bridge::parse_incoming_message(t).message.has_value();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("parse_incoming_message: %.0f messages/s (%zu parsed)\n", static_cast<double>(ok) / s, ok);
    }

    // An empty token means the bridge is already running in this process, and the program exits
    // with 1.
    const auto token = sivra::OSC_BRIDGE_RUNNING.try_start();
    if (!token) return 1;
    sivra::osc_bridge::spawn_server(sivra::osc_bridge::OSC_BRIDGE_PORT, *token);

    Receiver receiver;
    boost::asio::io_context io;
    websocket::stream<beast::tcp_stream> ws(io);
    boost::system::error_code ec;
    // Up to 100 attempts 20 ms apart while the server thread starts listening; the socket is
    // closed before each attempt so a failed connect leaves nothing behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
        beast::get_lowest_layer(ws).socket().close(ec);
        beast::get_lowest_layer(ws).socket().connect(
            {boost::asio::ip::make_address_v4("127.0.0.1"), sivra::osc_bridge::OSC_BRIDGE_PORT}, ec);
        if (!ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ec) {
        std::fprintf(stderr, "cannot connect to the bridge: %s\n", ec.message().c_str());
        return 1;
    }
    ws.handshake("127.0.0.1", "/");
    ws.text(true);
    // Points the bridge's OSC output at the receiver's port; the 100 ms pause below gives the
    // bridge time to handle it before the first timed message.
    ws.write(boost::asio::buffer(R"({"type":"config","oscIp":"127.0.0.1","oscPort":)" + std::to_string(receiver.port) + "}"));

    // Latency, one message in flight.
    std::vector<double> latency_us;
    latency_us.reserve(static_cast<std::size_t>(round_trips));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < round_trips; ++i) {
        const std::string text = energy_message(i);
        const auto t0 = Clock::now();
        ws.write(boost::asio::buffer(text));
        // Only one message is in flight: the next write waits for this datagram, and a full second
        // without it ends the program with 1.
        if (!receiver.next_variance(1000)) {
            std::fprintf(stderr, "no datagram for round trip %d\n", i);
            return 1;
        }
        latency_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::printf("send -> /live/1/variance latency over %d messages: median %.1f us, p99 %.1f us, max %.1f us\n",
                round_trips, percentile(latency_us, 0.5), percentile(latency_us, 0.99),
                *std::max_element(latency_us.begin(), latency_us.end()));

    // Throughput: the receiver counts on its own thread while the client sends flat out.
    std::atomic<int> received{0};
    // The last arrival is stored as a raw tick count and turned back into a time point after the
    // join.
    std::atomic<Clock::rep> last_at{0};
    std::thread counter([&] {
        while (receiver.next_variance(1000)) {
            last_at.store(Clock::now().time_since_epoch().count());
            // fetch_add returns the old value, so the thread stops at the messages-th datagram, or
            // after a second without one.
            if (received.fetch_add(1) + 1 == messages) break;
        }
    });
    // All texts are built before the clock starts, so formatting is not part of the measured time.
    std::vector<std::string> texts;
    for (int i = 0; i < messages; ++i) texts.push_back(energy_message(i));
    const auto start = Clock::now();
    for (const auto& text : texts) ws.write(boost::asio::buffer(text));
    const double send_s = std::chrono::duration<double>(Clock::now() - start).count();
    counter.join();
    // Measured from the first send to the last datagram, so it includes the bridge draining what
    // the client queued.
    const double total_s =
        std::chrono::duration<double>(Clock::time_point(Clock::duration(last_at.load())) - start).count();
    std::printf("throughput: %d messages sent in %.3f s; %d variance datagrams received by %.3f s: %.0f messages/s\n",
                messages, send_s, received.load(), total_s, received.load() / total_s);
    if (received.load() < messages)
        std::printf("  (%d datagrams lost at the receiver's socket)\n", messages - received.load());

    ws.close(websocket::close_code::normal, ec);
    sivra::OSC_BRIDGE_RUNNING.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
