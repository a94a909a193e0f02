#include "support/ws_test_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace sivra::test {

namespace websocket = boost::beast::websocket;

struct WsTestClient::Connection {
    boost::asio::io_context io;
    websocket::stream<boost::asio::ip::tcp::socket> ws{io};
};

WsTestClient::WsTestClient() : connection_(std::make_unique<Connection>()) {}
WsTestClient::~WsTestClient() = default;

boost::system::error_code WsTestClient::connect(unsigned short port, std::optional<std::string> origin,
                                                unsigned* status) {
    auto& ws = connection_->ws;
    boost::system::error_code ec;
    ws.next_layer().connect({boost::asio::ip::make_address_v4("127.0.0.1"), port}, ec);
    if (ec) return ec;
    // This is set before the handshake, so a server that never answers makes the handshake fail
    // with an error instead of hanging the test.
    set_receive_timeout(std::chrono::seconds(20));
    if (origin)
        ws.set_option(websocket::stream_base::decorator(
            [o = *origin](websocket::request_type& req) { req.set(boost::beast::http::field::origin, o); }));
    // Each message goes out as a single frame until fragment() turns auto-fragmenting on. Both
    // limits are 1 MiB (1048576 bytes); an incoming message larger than read_message_max fails the
    // read with an error.
    ws.auto_fragment(false);
    ws.write_buffer_bytes(1 << 20);
    ws.read_message_max(1 << 20);
    websocket::response_type response;
    ws.handshake(response, "127.0.0.1:" + std::to_string(port), "/", ec);
    // This is also filled on success, with the 101 of the upgrade. It is left untouched if the TCP
    // connect failed above.
    if (status) *status = response.result_int();
    // This is stamped even when the handshake failed; only the TCP connect failing skips it.
    connected_at_ = std::chrono::steady_clock::now();
    return ec;
}

void WsTestClient::set_receive_timeout(std::chrono::milliseconds t) {
    // Splits milliseconds into seconds and microseconds, e.g. 2500 ms gives 2 s and 500000 µs.
    timeval tv{static_cast<time_t>(t.count() / 1000), static_cast<suseconds_t>((t.count() % 1000) * 1000)};
    setsockopt(connection_->ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

std::optional<std::string> WsTestClient::read_text() {
    auto& ws = connection_->ws;
    boost::beast::flat_buffer buffer;
    // Binary messages are skipped, and control frames are handled inside ws.read. The buffer is
    // emptied after each skipped message so the next read does not append to it.
    for (;;) {
        boost::system::error_code ec;
        ws.read(buffer, ec);
        if (ec) {
            last_error_ = ec;
            return std::nullopt;
        }
        if (ws.got_text()) return boost::beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
    }
}

boost::system::error_code WsTestClient::read_for(std::chrono::milliseconds timeout, std::string* text) {
    auto& [io, ws] = *connection_;
    // The callback stays installed after this call, so pongs met by later reads also overwrite
    // last_pong.
    ws.control_callback([this](websocket::frame_type kind, boost::beast::string_view payload) {
        if (kind == websocket::frame_type::pong) last_pong = std::string(payload.data(), payload.size());
    });
    boost::beast::flat_buffer buffer;
    std::optional<boost::system::error_code> result;
    // The handler captures locals by reference and only runs inside io.run_for or io.run below.
    ws.async_read(buffer, [&](boost::system::error_code ec, std::size_t) { result = ec; });
    // A previous run_for or run leaves the io_context stopped, so it must be restarted before it
    // can run again.
    io.restart();
    io.run_for(timeout);
    // On a time-out the read is still pending. Cancelling the socket makes it complete, and run()
    // then executes its handler while buffer and result still exist.
    if (!result) {
        boost::system::error_code ignored;
        ws.next_layer().cancel(ignored);
        io.restart();
        io.run();
        return boost::asio::error::timed_out;
    }
    // Copies the payload whatever the message kind, and even when the read ended in an error.
    if (text) *text = boost::beast::buffers_to_string(buffer.data());
    return *result;
}

boost::system::error_code WsTestClient::send_text(std::string_view text) {
    boost::system::error_code ec;
    connection_->ws.text(true);
    connection_->ws.write(boost::asio::buffer(text.data(), text.size()), ec);
    return ec;
}

boost::system::error_code WsTestClient::send_binary(const std::vector<std::uint8_t>& bytes) {
    boost::system::error_code ec;
    connection_->ws.binary(true);
    connection_->ws.write(boost::asio::buffer(bytes), ec);
    return ec;
}

// Goes through c_str, so the payload ends at its first NUL byte.
void WsTestClient::ping(const std::string& payload) { connection_->ws.ping(websocket::ping_data(payload.c_str())); }

// With auto-fragmenting on, write_buffer_bytes caps the frame size. For example, bytes = 4 sends a
// 10-byte text as frames of 4, 4 and 2 bytes.
void WsTestClient::fragment(std::size_t bytes) {
    connection_->ws.auto_fragment(true);
    connection_->ws.write_buffer_bytes(bytes);
}

void WsTestClient::close() {
    boost::system::error_code ec;
    // The error is ignored, so a server that already dropped the connection does not make the test
    // fail here.
    connection_->ws.close(websocket::close_code::normal, ec);
}

// Shutdown and close errors are ignored. The server sees the TCP stream end with no Close
// handshake.
void WsTestClient::drop() {
    auto& socket = connection_->ws.next_layer();
    boost::system::error_code ec;
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

websocket::close_reason WsTestClient::close_reason() const { return connection_->ws.reason(); }

} // namespace sivra::test
