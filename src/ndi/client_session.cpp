/*
 * Runs one frame-server client on its strand. start() arms a handshake timeout and reads the HTTP
 * upgrade request. on_request() answers a refused origin with a 403, or accepts the WebSocket.
 * on_accept() starts a status timer that fires once a second and starts the read loop, where text
 * messages update the shared NDI config and binary ones are parsed as frames and sent on as video.
 * Every pending handler holds a shared_ptr to the session, and ended_ turns each late callback
 * into a no-op once end() has closed the socket and lowered NDI_CLIENT_COUNT.
 */
#include "ndi/client_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "main/process_state.hpp"
#include "ndi/config_message.hpp"
#include "ndi/frame_limited_stream.hpp"
#include "ndi/frame_message.hpp"
#include "ndi/frame_server.hpp"
#include "ndi/ndi_sender.hpp"
#include "ndi/ndi_state.hpp"
#include "ndi/origin_policy.hpp"
#include "platform/log.hpp"

namespace sivra::ndi {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Every line a peer can cause passes the listener's shared budget (all its clients
// together), so that reconnecting does not get around it.
template <class Line>
void connection_line(platform::SharedLogBudget& budget, Line&& line) {
    // admit() may also report how many earlier lines were held back; that count is logged first,
    // and only then is this line written or skipped.
    const auto decision = budget.admit();
    if (decision.held_back)
        log::warn(kLogTarget, "[NDI] {} more lines about frame-server clients were not logged", *decision.held_back);
    if (decision.write) line();
}

// A line about one client's messages: its own budget first (a burst, then a line a second,
// and a summary of the rest once a second), then the shared one.
template <class Line>
void budgeted(platform::LogBudget& budget, platform::SharedLogBudget& shared, Line&& line) {
    // The admit check and the summary check use the same instant.
    const auto now = platform::LogBudget::Clock::now();
    if (budget.admit(now)) connection_line(shared, line);
    // Checked on every call, whether or not this line was admitted, so held-back lines are
    // summarised as soon as the per-client budget offers a summary.
    if (auto held = budget.take_summary(now))
        connection_line(shared, [&] {
            log::warn(kLogTarget, "[NDI] {} more lines about this client's messages were not logged", *held);
        });
}

// A message that is not a config message is dropped without logging. Otherwise the changes are
// applied and logged while the state is held, so the logged config is the one just stored.
void handle_config_text(std::string_view text, platform::LogBudget& budget, platform::SharedLogBudget& shared) {
    auto changes = parse_config_message(text);
    if (!changes) return;
    with_state([&](NdiState& s) {
        apply(*changes, s.config);
        budgeted(budget, shared, [&] {
            // An ignored field does not stop the rest of the message from applying: for
            // {"type":"config","frameRate":0,"width":1280}, the width changes and the old rate
            // stays.
            if (changes->zero_frame_rate)
                log::warn(kLogTarget, "[NDI] Ignoring frame rate 0 in config message; keeping {}fps",
                          s.config.frameRate);
            if (changes->blank_name)
                log::warn(kLogTarget, "[NDI] Ignoring an empty name in config message; keeping '{}'", s.config.name);
            if (changes->oversized_name)
                log::warn(kLogTarget, "[NDI] Ignoring a name of {} bytes in config message (at most {}); keeping '{}'",
                          *changes->oversized_name, kMaxSourceNameBytes, s.config.name);
            log::info(kLogTarget, "[NDI] Config updated: {} @ {}x{} {}fps", s.config.name, s.config.width,
                      s.config.height, s.config.frameRate);
        });
    });
}

class ClientSession : public FrameClient, public std::enable_shared_from_this<ClientSession> {
public:
    using Executor = tcp::socket::executor_type;

    // The socket sits under FrameLimitedStream, which sits under the WebSocket stream, so socket()
    // reaches it through two next_layer() calls. Both timers use the socket's executor, which
    // handle_client requires to be a strand.
    ClientSession(tcp::socket socket, std::shared_ptr<platform::SharedLogBudget> connection_log)
        : executor_(socket.get_executor()),
          ws_(FrameLimitedStream<tcp::socket>(std::move(socket), kMaxFrameBytes, kMaxTextMessageBytes)),
          timer_(executor_),
          handshake_timer_(executor_),
          connection_log_(std::move(connection_log)) {}

    Executor executor_for_start() const { return executor_; }

    // stop() may be called from any thread, so it touches only the atomic flag and posts end() to
    // the strand; the captured shared_ptr keeps the session alive until end() runs.
    void stop() override {
        handshaking_.store(false, std::memory_order_relaxed); // no longer waiting: it is on its way out
        asio::post(executor_, [self = shared_from_this()] { self->end(); });
    }
    bool handshaking() const override { return handshaking_.load(std::memory_order_relaxed); }

    // The timeout handler also checks handshaking(), which on_accept() and end() clear, so a timer
    // that completes after success or after the end does nothing.
    void start() {
        if (ended_) return;
        handshake_timer_.expires_after(kHandshakeTimeout);
        handshake_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec && self->handshaking()) self->handshake_failed("timed out");
        });
        // request_ is emplaced here and reset in on_accept(), so the parsed request lives only for
        // the duration of the handshake.
        request_.emplace();
        http::async_read(socket(), handshake_buffer_, *request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_request(ec); });
    }

private:
    tcp::socket& socket() { return ws_.next_layer().next_layer(); }

    void on_request(beast::error_code ec) {
        if (ended_) return;
        if (ec) return handshake_failed(ec.message());
        // A request without an Origin header passes nullopt to origin_allowed(), which decides for
        // that case too.
        const auto origin_field = request_->find(http::field::origin);
        std::optional<std::string_view> origin;
        if (origin_field != request_->end()) origin = std::string_view(origin_field->value().data(), origin_field->value().size());
        if (!origin_allowed(origin)) {
            // The refusal is kept in a member because async_write needs it to stay valid until the
            // write completes. The session ends after the write, whatever its result.
            refusal_.emplace(http::status::forbidden, request_->version());
            refusal_->set(http::field::content_type, "text/plain");
            refusal_->body() = "Origin not allowed\n";
            refusal_->keep_alive(false);
            refusal_->prepare_payload();
            const std::string reason = fmt::format("origin '{}' is not allowed", *origin);
            http::async_write(socket(), *refusal_,
                              [self = shared_from_this(), reason](beast::error_code, std::size_t) {
                                  self->handshake_failed(reason);
                              });
            return;
        }
        // The message limit and fragmenting are set before accepting, so they are in force from
        // the first message.
        ws_.read_message_max(kMaxMessageBytes);
        ws_.auto_fragment(false);
        ws_.async_accept(*request_, [self = shared_from_this()](beast::error_code accept_ec) {
            self->on_accept(accept_ec);
        });
    }

    void handshake_failed(const std::string& reason) {
        if (ended_) return;
        connection_line(*connection_log_, [&] { log::error(kLogTarget, "[NDI] WebSocket handshake failed: {}", reason); });
        end();
    }

    // handshaking_ is cleared before the timeout is cancelled, so a timeout completion that is
    // already queued sees false and does nothing.
    void on_accept(beast::error_code ec) {
        if (ended_) return;
        if (ec) return handshake_failed(ec.message());
        handshaking_.store(false, std::memory_order_relaxed);
        handshake_timer_.cancel();
        request_.reset();
        ws_.text(true);
        send_status();
        // A zero-second expiry makes the first tick run right away; on_tick() then spaces each
        // later tick from this expiry.
        timer_.expires_after(std::chrono::seconds(0));
        timer_.async_wait([self = shared_from_this()](beast::error_code e) { self->on_tick(e); });
        read();
    }

    void on_tick(beast::error_code ec) {
        if (ended_ || ec) return;
        send_status();
        // Adding to the previous expiry, not to now, keeps ticks on whole seconds from the accept
        // (1 s, 2 s, 3 s), so a late tick does not push back the ones after it.
        timer_.expires_at(timer_.expiry() + std::chrono::seconds(1));
        timer_.async_wait([self = shared_from_this()](beast::error_code e) { self->on_tick(e); });
    }

    // One write at a time; a status asked for during a write follows it.
    void send_status() {
        // Any number of requests made during a write collapse into a single status sent after it,
        // with content fetched fresh from get_status() at that point.
        if (writing_) {
            status_pending_ = true;
            return;
        }
        writing_ = true;
        // outgoing_ must hold the text until the write completes; it is not replaced while
        // writing_ is set.
        outgoing_ = get_status();
        ws_.async_write(asio::buffer(outgoing_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // writing_ is cleared before the ended_ check, so the flag is correct on every path.
            self->writing_ = false;
            if (self->ended_) return;
            if (ec) return self->end(); // a client that cannot take its status is gone
            if (self->status_pending_) {
                self->status_pending_ = false;
                self->send_status();
            }
        });
    }

    void read() {
        // An exception from on_read (while parsing, applying the config or sending) ends only this
        // client instead of propagating out of the completion handler.
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            try {
                self->on_read(ec);
            } catch (const std::exception& e) {
                log::error(kLogTarget, "[NDI] Client task failed: {}", e.what());
                self->end();
            }
        });
    }

    void on_read(beast::error_code ec) {
        if (ended_) return;
        // A close frame or EOF counts as a normal disconnect and is logged as info; any other
        // error is logged as an error. Both end the client.
        if (ec == websocket::error::closed || ec == asio::error::eof) {
            connection_line(*connection_log_, [] { log::info(kLogTarget, "[NDI] Client disconnected"); });
            return end();
        }
        if (ec) {
            connection_line(*connection_log_, [&] { log::error(kLogTarget, "[NDI] WebSocket error: {}", ec.message()); });
            return end();
        }
        // The message is viewed in place inside buffer_ and consumed before the next read, so
        // neither handler may keep the span after returning.
        const auto data = buffer_.cdata();
        const std::span<const std::uint8_t> message(static_cast<const std::uint8_t*>(data.data()), data.size());
        if (ws_.got_text())
            handle_config_text(std::string_view(reinterpret_cast<const char*>(message.data()), message.size()),
                               messages_log_, *connection_log_);
        else
            handle_frame(message);
        buffer_.consume(buffer_.size());
        read();
    }

    void handle_frame(std::span<const std::uint8_t> message) {
        // The two rejections are logged under this client's budget and the frame is dropped; any
        // other result that is not a FrameView is ignored.
        const FrameParse parsed = parse_frame_message(message);
        if (const auto* small = std::get_if<FrameTooSmall>(&parsed)) {
            budgeted(messages_log_, *connection_log_,
                     [&] { log::warn(kLogTarget, "[NDI] Frame too small: {} bytes", small->length); });
            return;
        }
        if (const auto* bad = std::get_if<FrameSizeMismatch>(&parsed)) {
            budgeted(messages_log_, *connection_log_, [&] {
                log::warn(kLogTarget, "[NDI] Invalid frame: expected {} bytes, got {}", bad->expected, bad->actual);
            });
            return;
        }
        const auto* frame = std::get_if<FrameView>(&parsed);
        if (!frame) return;
        // The frame rate is read from the current config for each frame, so a config message
        // affects the frames that follow it.
        const std::uint32_t fps = configured_frame_rate();
        switch (frame->format) {
        case PixelFormat::Rgba:
            // RGBA is swapped into BGRA in swapped_, a buffer reused across frames, because
            // send_video_frame takes BGRA just as the Bgra case passes it through.
            swapped_.resize(frame->pixels.size());
            swap_red_blue(frame->pixels, swapped_);
            send_video_frame(swapped_, frame->width, frame->height, fps);
            break;
        case PixelFormat::Bgra: send_video_frame(frame->pixels, frame->width, frame->height, fps); break;
        case PixelFormat::Uyvy: send_uyvy_frame(frame->pixels, frame->width, frame->height, fps); break;
        }
        count_frame(frame->width, frame->height, true);
    }

    // Ends the client: no close frame is sent; the count goes down once.
    void end() {
        // This guard makes the count go down exactly once, whichever path ends the client first:
        // stop, timeout, refusal, or a read or write error.
        if (ended_) return;
        ended_ = true;
        handshaking_.store(false, std::memory_order_relaxed);
        // Reports this client's lines that are still held back, since no later line from this
        // session will trigger a summary.
        if (auto held = messages_log_.take_summary(platform::LogBudget::Clock::now(), true))
            connection_line(*connection_log_, [&] {
                log::warn(kLogTarget, "[NDI] {} more lines about this client's messages were not logged", *held);
            });
        timer_.cancel();
        handshake_timer_.cancel();
        // Errors from shutdown and close are collected in ec and ignored; the peer may already
        // have closed the socket.
        beast::error_code ec;
        socket().shutdown(tcp::socket::shutdown_both, ec);
        socket().close(ec);
        NDI_CLIENT_COUNT.fetch_sub(1);
    }

    Executor executor_;
    websocket::stream<FrameLimitedStream<tcp::socket>> ws_;
    asio::steady_timer timer_;
    asio::steady_timer handshake_timer_;
    std::shared_ptr<platform::SharedLogBudget> connection_log_;
    platform::LogBudget messages_log_;
    std::atomic<bool> handshaking_{true};
    beast::flat_buffer handshake_buffer_;
    std::optional<http::request<http::string_body>> request_;
    std::optional<http::response<http::string_body>> refusal_;
    beast::flat_buffer buffer_;
    std::vector<std::uint8_t> swapped_;
    std::string outgoing_;
    bool writing_ = false;
    bool status_pending_ = false;
    bool ended_ = false;
};

} // namespace

// start() is posted to the session's strand. The returned pointer lets the listener stop the
// session, while the handlers it has pending keep it alive.
std::shared_ptr<FrameClient> handle_client(tcp::socket socket, std::shared_ptr<platform::SharedLogBudget> connection_log) {
    auto session = std::make_shared<ClientSession>(std::move(socket), std::move(connection_log));
    asio::post(session->executor_for_start(), [session] { session->start(); });
    return session;
}

} // namespace sivra::ndi
