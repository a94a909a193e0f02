/*
 * Owns one datagram socket for its lifetime. The constructor binds it or throws, and records the
 * port the system chose. receive waits with poll for at most the timeout and returns one datagram.
 * receive_through calls receive until a datagram with the wanted OSC address arrives or the shared
 * deadline passes. Copying is deleted because two copies would close the same descriptor.
 */
#pragma once
// A UDP socket on 127.0.0.1 with a system-chosen port that tests read datagrams from.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sivra::osc_bridge::testing {

class UdpTestReceiver {
public:
    UdpTestReceiver() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // An 8 MiB receive buffer lets bursts queue until the test reads them.
        int big = 8 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot bind the UDP receiver");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~UdpTestReceiver() { ::close(fd_); }
    UdpTestReceiver(const UdpTestReceiver&) = delete;
    UdpTestReceiver& operator=(const UdpTestReceiver&) = delete;

    std::uint16_t port() const { return port_; }

    std::optional<std::vector<std::uint8_t>> receive(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        // 64 KiB is at least the size of any UDP datagram, so none is cut short.
        std::vector<std::uint8_t> data(65536);
        const ssize_t n = ::recv(fd_, data.data(), data.size(), 0);
        if (n < 0) return std::nullopt;
        data.resize(static_cast<std::size_t>(n));
        return data;
    }

    // Datagrams up to and including the first whose OSC address is `address`.
    std::vector<std::vector<std::uint8_t>> receive_through(const std::string& address,
                                                           std::chrono::milliseconds timeout) {
        std::vector<std::vector<std::uint8_t>> out;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each wait gets only the time left, so the whole call stays within `timeout`.
            auto d = receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                   std::chrono::steady_clock::now()));
            if (!d) break;
            out.push_back(*d);
            // The datagram's first bytes must equal the address plus its NUL, so "/cue" does not
            // match "/cue/index".
            if (std::string(reinterpret_cast<const char*>(d->data()), std::min(d->size(), address.size() + 1)) ==
                address + std::string(1, '\0'))
                break;
        }
        return out;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace sivra::osc_bridge::testing
