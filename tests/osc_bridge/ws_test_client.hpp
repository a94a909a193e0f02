#pragma once
// A WebSocket client for tests, on its own io_context, talking to 127.0.0.1.
#include <chrono>
#include <optional>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace sivra::osc_bridge::testing {

class WsTestClient {
public:
    // Connects and shakes hands; on a refusal `status` holds the HTTP status of the answer.
    boost::system::error_code connect(std::uint16_t port, std::optional<std::string> origin = std::nullopt,
                                      unsigned* status = nullptr) {
        namespace websocket = boost::beast::websocket;
        boost::system::error_code ec;
        boost::beast::get_lowest_layer(ws_).socket().connect(
            {boost::asio::ip::make_address_v4("127.0.0.1"), port}, ec);
        if (ec) return ec;
        if (origin)
            ws_.set_option(websocket::stream_base::decorator(
                [o = *origin](websocket::request_type& req) { req.set(boost::beast::http::field::origin, o); }));
        websocket::response_type response;
        ws_.handshake(response, "127.0.0.1:" + std::to_string(port), "/", ec);
        if (status) *status = response.result_int();
        return ec;
    }

    void send_text(const std::string& text) {
        ws_.text(true);
        ws_.write(boost::asio::buffer(text));
    }
    void send_binary(const std::string& data) {
        ws_.binary(true);
        ws_.write(boost::asio::buffer(data));
        ws_.text(true);
    }
    void ping(const std::string& payload) { ws_.ping(boost::beast::websocket::ping_data(payload.c_str())); }

    // Sends a Close frame; the server answers with its own.
    void close() {
        boost::system::error_code ec;
        ws_.close(boost::beast::websocket::close_code::normal, ec);
    }
    // Drops the TCP connection without a Close frame.
    void drop() {
        boost::system::error_code ec;
        boost::beast::get_lowest_layer(ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        boost::beast::get_lowest_layer(ws_).socket().close(ec);
    }

    // Reads for at most `timeout`, noting pongs on the way. Returns the read's error, or
    // timed_out when nothing ended it.
    boost::system::error_code read_for(std::chrono::milliseconds timeout, std::string* text = nullptr) {
        namespace websocket = boost::beast::websocket;
        ws_.control_callback([this](websocket::frame_type kind, boost::beast::string_view payload) {
            if (kind == websocket::frame_type::pong) last_pong = std::string(payload.data(), payload.size());
        });
        boost::beast::flat_buffer buffer;
        std::optional<boost::system::error_code> result;
        ws_.async_read(buffer, [&](boost::system::error_code ec, std::size_t) { result = ec; });
        io_.restart();
        io_.run_for(timeout);
        if (!result) {
            boost::beast::get_lowest_layer(ws_).socket().cancel();
            io_.restart();
            io_.run();
            return boost::asio::error::timed_out;
        }
        if (text) *text = boost::beast::buffers_to_string(buffer.data());
        return *result;
    }

    boost::beast::websocket::close_reason close_reason() const { return ws_.reason(); }

    std::optional<std::string> last_pong;

private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{io_};
};

} // namespace sivra::osc_bridge::testing
