#pragma once
// A byte stream under the WebSocket layer that reads the headers of incoming WebSocket
// frames as they pass and fails the read when one announces more payload than the limit,
// or when a text message (all its fragments together) grows past the text limit. The
// WebSocket layer itself limits only whole messages, with one limit for both kinds; a
// fragmented message may be larger than any one of its frames.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <boost/system/error_code.hpp>

namespace sivra::ndi {

const boost::system::error_category& frame_limit_category();
inline boost::system::error_code frame_too_big() { return {1, frame_limit_category()}; }
inline boost::system::error_code text_too_big() { return {2, frame_limit_category()}; }

// Follows the frame headers of a client-to-server WebSocket byte stream.
class FrameHeaderWatch {
public:
    enum class Verdict { Fine, FrameTooBig, TextTooBig };

    explicit FrameHeaderWatch(std::uint64_t limit, std::uint64_t text_limit = UINT64_MAX)
        : limit_(limit), text_limit_(text_limit) {}

    // Feeds the next bytes; not Fine as soon as a frame header announces more than a limit.
    Verdict feed(const std::uint8_t* data, std::size_t n);

private:
    std::uint64_t limit_;
    std::uint64_t text_limit_;
    bool in_text_ = false;       // the data frames now arriving continue a text message
    std::uint64_t text_bytes_ = 0;
    std::uint64_t payload_left_ = 0;
    std::array<std::uint8_t, 14> header_{};
    std::size_t have_ = 0;
    std::size_t need_ = 2;
};

template <class Next>
class FrameLimitedStream {
public:
    using executor_type = typename Next::executor_type;

    FrameLimitedStream(Next&& next, std::uint64_t frame_limit, std::uint64_t text_limit = UINT64_MAX)
        : next_(std::move(next)), watch_(frame_limit, text_limit) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::system::error_code, std::size_t)>(
            [this](auto h, const MutableBuffers& bufs) {
                auto ex = boost::asio::get_associated_executor(h, next_.get_executor());
                next_.async_read_some(
                    bufs, boost::asio::bind_executor(ex, [this, bufs, h = std::move(h)](
                                                             boost::system::error_code ec, std::size_t n) mutable {
                        if (!ec) ec = scan(bufs, n);
                        std::move(h)(ec, n);
                    }));
            },
            handler, buffers);
    }

    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return next_.async_write_some(buffers, std::forward<Handler>(handler));
    }

private:
    template <class MutableBuffers>
    boost::system::error_code scan(const MutableBuffers& bufs, std::size_t n) {
        for (auto it = boost::asio::buffer_sequence_begin(bufs); n > 0 && it != boost::asio::buffer_sequence_end(bufs);
             ++it) {
            const boost::asio::mutable_buffer b(*it);
            const std::size_t take = b.size() < n ? b.size() : n;
            switch (watch_.feed(static_cast<const std::uint8_t*>(b.data()), take)) {
            case FrameHeaderWatch::Verdict::Fine: break;
            case FrameHeaderWatch::Verdict::FrameTooBig: return frame_too_big();
            case FrameHeaderWatch::Verdict::TextTooBig: return text_too_big();
            }
            n -= take;
        }
        return {};
    }

    Next next_;
    FrameHeaderWatch watch_;
};

template <class Next>
void teardown(boost::beast::role_type role, FrameLimitedStream<Next>& stream, boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, FrameLimitedStream<Next>& stream, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

} // namespace sivra::ndi
