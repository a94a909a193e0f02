#pragma once
// A small blocking WebSocket client for loopback tests, with a receive time limit.
#include <chrono>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace sivra::test {

class WsTestClient {
public:
    // Connects and performs the handshake; `origin` is sent when given. Returns the error.
    boost::system::error_code connect(unsigned short port, std::optional<std::string> origin = std::nullopt) {
        namespace websocket = boost::beast::websocket;
        boost::system::error_code ec;
        boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address_v4("127.0.0.1"), port);
        ws_.next_layer().connect(ep, ec);
        if (ec) return ec;
        set_receive_timeout(std::chrono::seconds(20)); // generous: a busy machine is slow to answer
        ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
            if (origin) req.set(boost::beast::http::field::origin, *origin);
        }));
        ws_.auto_fragment(false);
        ws_.write_buffer_bytes(1 << 20);
        ws_.read_message_max(1 << 20);
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/", ec);
        connected_at_ = std::chrono::steady_clock::now();
        return ec;
    }

    void set_receive_timeout(std::chrono::milliseconds t) {
        timeval tv{static_cast<time_t>(t.count() / 1000), static_cast<suseconds_t>((t.count() % 1000) * 1000)};
        setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }

    // The next text message, or nothing when the time limit passes or the connection ends.
    std::optional<std::string> read_text() {
        boost::beast::flat_buffer buffer;
        boost::system::error_code ec;
        for (;;) {
            ws_.read(buffer, ec);
            if (ec) {
                last_error_ = ec;
                return std::nullopt;
            }
            if (ws_.got_text()) return boost::beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
        }
    }

    boost::system::error_code send_binary(const std::vector<std::uint8_t>& bytes) {
        boost::system::error_code ec;
        ws_.binary(true);
        ws_.write(boost::asio::buffer(bytes), ec);
        return ec;
    }

    boost::system::error_code send_text(const std::string& text) {
        boost::system::error_code ec;
        ws_.text(true);
        ws_.write(boost::asio::buffer(text), ec);
        return ec;
    }

    // Sends later messages in WebSocket frames of at most `bytes` bytes.
    void fragment(std::size_t bytes) {
        ws_.auto_fragment(true);
        ws_.write_buffer_bytes(bytes);
    }

    void close() {
        boost::system::error_code ec;
        ws_.close(boost::beast::websocket::close_code::normal, ec);
    }

    std::chrono::steady_clock::time_point connected_at() const { return connected_at_; }
    boost::system::error_code last_error() const { return last_error_; }
    // Whether the last read ended because nothing came in time (rather than the connection ending).
    bool read_timed_out() const {
        return last_error_ == boost::asio::error::would_block || last_error_ == boost::asio::error::timed_out;
    }

private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
    std::chrono::steady_clock::time_point connected_at_;
    boost::system::error_code last_error_;
};

// Builds a frame message: format byte, width, height (little-endian), pixels.
inline std::vector<std::uint8_t> frame_message(std::uint8_t format, std::uint32_t w, std::uint32_t h,
                                               const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> m{format};
    for (std::uint32_t v : {w, h})
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    m.insert(m.end(), pixels.begin(), pixels.end());
    return m;
}

} // namespace sivra::test
