#pragma once
// A WebSocket client for loopback tests, talking to 127.0.0.1. Compiled once in the support
// library: the WebSocket templates are most of a test file's build time, and only this file's
// own translation unit pays for them.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/system/error_code.hpp>

namespace sivra::test {

class WsTestClient {
public:
    WsTestClient();
    ~WsTestClient();
    WsTestClient(const WsTestClient&) = delete;
    WsTestClient& operator=(const WsTestClient&) = delete;

    // Connects and shakes hands; `origin` is sent when given. On a refusal `status` holds the
    // HTTP status of the answer. Returns the error.
    boost::system::error_code connect(unsigned short port, std::optional<std::string> origin = std::nullopt,
                                      unsigned* status = nullptr);

    // The time limit of read_text (20 s after a connect: a busy machine is slow to answer).
    void set_receive_timeout(std::chrono::milliseconds t);
    // The next text message, or nothing when the time limit passes or the connection ends.
    // Blocking; a client that has used read_for must not use it (the socket is then
    // non-blocking and the time limit would no longer apply).
    std::optional<std::string> read_text();
    // Reads for at most `timeout`, noting pongs on the way. Returns the read's error, or
    // timed_out when nothing ended it.
    boost::system::error_code read_for(std::chrono::milliseconds timeout, std::string* text = nullptr);

    boost::system::error_code send_text(std::string_view text);
    boost::system::error_code send_binary(const std::vector<std::uint8_t>& bytes);
    void ping(const std::string& payload);
    // Sends later messages in WebSocket frames of at most `bytes` bytes.
    void fragment(std::size_t bytes);

    // Sends a Close frame; the server answers with its own.
    void close();
    // Drops the TCP connection without a Close frame.
    void drop();

    boost::beast::websocket::close_reason close_reason() const;
    std::chrono::steady_clock::time_point connected_at() const { return connected_at_; }
    boost::system::error_code last_error() const { return last_error_; }
    // Whether the last read_text ended because nothing came in time (rather than the connection ending).
    bool read_timed_out() const {
        return last_error_ == boost::asio::error::would_block || last_error_ == boost::asio::error::timed_out;
    }

    std::optional<std::string> last_pong;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::chrono::steady_clock::time_point connected_at_;
    boost::system::error_code last_error_;
};

} // namespace sivra::test
