#pragma once
// A minimal blocking WebSocket client for benchmarks: the frames are encoded and masked once
// and then written as they are, so the client costs next to nothing and the server's intake
// is what gets measured.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sivra::bench {

class RawWsClient {
public:
    RawWsClient() = default;
    ~RawWsClient();
    RawWsClient(const RawWsClient&) = delete;
    RawWsClient& operator=(const RawWsClient&) = delete;

    // TCP connect to 127.0.0.1:port and the WebSocket handshake; the error text on failure.
    std::string connect(std::uint16_t port);

    static std::vector<std::uint8_t> encode_binary(std::span<const std::uint8_t> payload);

    bool send(const std::vector<std::uint8_t>& wire);

    // Sends a close frame and reads until the server's close frame (or the end of the stream):
    // the server has then taken every message sent before.
    bool close_and_wait();

private:
    bool write_all(const std::uint8_t* data, std::size_t n);
    bool read_exact(std::uint8_t* data, std::size_t n);
    int fd_ = -1;
};

// A frame message: format byte, width, height, pixels.
std::vector<std::uint8_t> frame_message(std::uint8_t format, std::uint32_t w, std::uint32_t h, std::uint8_t fill);

} // namespace sivra::bench
