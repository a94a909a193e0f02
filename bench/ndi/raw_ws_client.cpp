/*
 * Blocking loopback WebSocket client over one TCP socket that it owns and closes in the
 * destructor. connect performs the HTTP upgrade and reads the answer up to the blank line;
 * encode_binary builds a complete masked binary frame once, so send only writes bytes;
 * close_and_wait sends a close frame and drains frames until the server's close or the end of the
 * stream. write_all and read_exact loop over partial transfers. frame_message builds the payload:
 * a format byte, little-endian width and height, then w * h * bpp fill bytes.
 */
#include "raw_ws_client.hpp"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sivra::bench {

RawWsClient::~RawWsClient() {
    if (fd_ >= 0) ::close(fd_);
}

std::string RawWsClient::connect(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return std::strerror(errno);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!write_all(reinterpret_cast<const std::uint8_t*>(request.data()), request.size())) return "write failed";
    std::string response;
    char c;
    // One byte at a time, so nothing after the response header is taken from the socket.
    while (response.size() < 4 || response.compare(response.size() - 4, 4, "\r\n\r\n") != 0) {
        if (::read(fd_, &c, 1) != 1) return "handshake answer cut short";
        response.push_back(c);
    }
    // Only the status text is checked for 101; no other header is examined.
    if (response.find(" 101 ") == std::string::npos) return "handshake refused: " + response.substr(0, 40);
    return {};
}

std::vector<std::uint8_t> RawWsClient::encode_binary(std::span<const std::uint8_t> payload) {
    // First byte FIN plus the binary opcode; second byte sets the mask bit and always announces
    // the 8-byte length, written big-endian below, even for short payloads.
    std::vector<std::uint8_t> wire{0x82, 0x80 | 127};
    for (int i = 7; i >= 0; --i) wire.push_back(static_cast<std::uint8_t>(payload.size() >> (8 * i)));
    // One fixed non-zero key, applied once here: every server has to unmask as it would for
    // a browser (some skip the work for the all-zero key).
    const std::uint8_t key[4] = {0x37, 0xFA, 0x21, 0x3D};
    wire.insert(wire.end(), key, key + 4);
    const std::size_t start = wire.size();
    wire.insert(wire.end(), payload.begin(), payload.end());
    for (std::size_t i = 0; i < payload.size(); ++i) wire[start + i] ^= key[i % 4];
    return wire;
}

bool RawWsClient::send(const std::vector<std::uint8_t>& wire) { return write_all(wire.data(), wire.size()); }

bool RawWsClient::close_and_wait() {
    // FIN plus the close opcode, then the mask bit with a 2-byte body holding status 0x03E8.
    const std::uint8_t close_frame[] = {0x88, 0x82, 0, 0, 0, 0, 0x03, 0xE8}; // all-zero key
    if (!write_all(close_frame, sizeof close_frame)) return false;
    for (;;) {
        std::uint8_t h[2];
        // Server frames are read unmasked; any failed read ends the wait as success, since the end
        // of the stream also means the server is done. Frames other than close are read and
        // discarded.
        if (!read_exact(h, 2)) return true; // end of stream
        std::uint64_t len = h[1] & 0x7F;
        // Length 126 announces a 2-byte extended length, 127 an 8-byte one, both big-endian.
        if (len >= 126) {
            std::uint8_t ext[8];
            const std::size_t n = len == 126 ? 2 : 8;
            if (!read_exact(ext, n)) return true;
            len = 0;
            for (std::size_t i = 0; i < n; ++i) len = (len << 8) | ext[i];
        }
        std::vector<std::uint8_t> body(len);
        if (len && !read_exact(body.data(), len)) return true;
        if ((h[0] & 0x0F) == 0x8) return true;
    }
}

bool RawWsClient::write_all(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
        const ssize_t w = ::send(fd_, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool RawWsClient::read_exact(std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd_, data, n);
        if (r <= 0) return false;
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

std::vector<std::uint8_t> frame_message(std::uint8_t format, std::uint32_t w, std::uint32_t h, std::uint8_t fill) {
    // Format 2 gives 2 bytes per pixel, any other 4; for example a 2 x 2 frame in format 1 is 9 +
    // 16 = 25 bytes.
    const std::size_t bpp = format == 2 ? 2 : 4;
    std::vector<std::uint8_t> m{format};
    for (std::uint32_t v : {w, h})
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    m.resize(9 + static_cast<std::size_t>(w) * h * bpp, fill);
    return m;
}

} // namespace sivra::bench
