#include "ndi/frame_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <list>
#include <optional>
#include <thread>

#include "main/process_state.hpp"
#include "ndi/client_session.hpp"
#include "ndi/ndi_sender.hpp"
#include "ndi/ndi_state.hpp"
#include "platform/async_runtime.hpp"
#include "platform/guarded_slot.hpp"
#include "platform/log.hpp"
#include "platform/log_budget.hpp"
#include "platform/worker_guard.hpp"

namespace sivra::ndi {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {
// A failing accept (out of descriptors) fails again at once: pause before the next one.
constexpr auto kAcceptBackoff = 100ms;
// Connections still in their handshake beyond this many are dropped, oldest first, so that
// half-open connections cannot take every descriptor from the clients that do connect:
// at most a quarter of the descriptors the process may open.
constexpr std::size_t kMaxPendingHandshakes = 256;
// After giving a descriptor back, the next accept can succeed almost at once.
constexpr auto kAcceptRetryAfterDrop = 2ms;

std::size_t pending_handshake_cap() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxPendingHandshakes;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 1, kMaxPendingHandshakes);
}
// A start right after a stop may find the previous listener still open until its strand
// has run the shutdown; wait for it rather than fail.
constexpr auto kBindPatience = 1s;
constexpr auto kBindRetry = 20ms;

GuardedSlot<std::unique_ptr<ShutdownSender>>& shutdown_slot() {
    static GuardedSlot<std::unique_ptr<ShutdownSender>> slot;
    return slot;
}

using Strand = asio::strand<asio::io_context::executor_type>;

boost::system::error_code try_listen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

// Binds on the caller's thread, so that the start command can answer with the outcome.
boost::system::error_code bind_listener(tcp::acceptor& acceptor) {
    // Only the application's own front end connects: listen on loopback alone.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), NDI_SERVER_PORT);
    const auto give_up = std::chrono::steady_clock::now() + kBindPatience;
    for (;;) {
        const auto ec = try_listen(acceptor, endpoint);
        if (ec != asio::error::address_in_use || std::chrono::steady_clock::now() >= give_up) return ec;
        std::this_thread::sleep_for(kBindRetry);
    }
}

class Server : public std::enable_shared_from_this<Server> {
public:
    Server(std::shared_ptr<ShutdownChannel> channel, Strand strand, std::unique_ptr<tcp::acceptor> acceptor,
           RunFlag::Token token)
        : channel_(std::move(channel)),
          strand_(std::move(strand)),
          acceptor_(std::move(acceptor)),
          backoff_(strand_),
          token_(token),
          pending_cap_(pending_handshake_cap()),
          connection_log_(std::make_shared<platform::SharedLogBudget>()) {}

    // Called once the listener is bound: the rest runs on the server's strand.
    void start() {
        std::weak_ptr<Server> weak = weak_from_this();
        subscription_ = channel_->subscribe([weak] {
            if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->shut_down(); });
        });
        asio::post(strand_, [self = shared_from_this()] {
            platform::run_guarded("ndi-server", [&] { self->ensure_sender_and_accept(); });
        });
    }

private:
    void ensure_sender_and_accept() {
        if (stopped_) return;
        if (init_sender(configured_name()))
            log::info(kLogTarget, "[NDI] NDI sender ready - output visible in OBS/vMix");
        else
            log::warn(kLogTarget, "[NDI] NDI sender not available - frames processed but not output");
        accept();
    }

    void accept() {
        if (stopped_) return;
        acceptor_->async_accept(asio::make_strand(runtime()),
                                [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
                                    platform::run_guarded("ndi-server", [&] { self->on_accept(ec, std::move(socket)); });
                                });
    }

    template <class Line>
    void connection_line(Line&& line) {
        const auto decision = connection_log_->admit();
        if (decision.held_back)
            log::warn(kLogTarget, "[NDI] {} more lines about frame-server clients were not logged", *decision.held_back);
        if (decision.write) line();
    }

    void on_accept(boost::system::error_code ec, tcp::socket socket) {
        if (stopped_) return;
        if (ec) {
            connection_line([&] { log::error(kLogTarget, "[NDI] Accept error: {}", ec.message()); });
            // Out of descriptors: a handshake that is still waiting gives one back.
            const bool dropped = (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) &&
                                 drop_oldest_handshake();
            backoff_.expires_after(dropped ? kAcceptRetryAfterDrop : kAcceptBackoff);
            backoff_.async_wait([self = shared_from_this()](boost::system::error_code wait_ec) {
                if (!wait_ec) self->accept();
            });
            return;
        }
        boost::system::error_code peer_ec;
        const auto peer = socket.remote_endpoint(peer_ec);
        connection_line([&] {
            log::info(kLogTarget, "[NDI] Client connected from {}:{}", peer.address().to_string(), peer.port());
        });
        NDI_CLIENT_COUNT.fetch_add(1);
        // Registered here, on the server's strand, before anything else can run: a stop
        // handled after this point reaches this client too.
        clients_.push_back(handle_client(std::move(socket), connection_log_));
        std::size_t waiting = 0;
        for (auto it = clients_.begin(); it != clients_.end();) {
            auto client = it->lock();
            if (!client) {
                it = clients_.erase(it);
                continue;
            }
            waiting += client->handshaking();
            ++it;
        }
        if (waiting > pending_cap_) drop_oldest_handshake();
        accept();
    }

    bool drop_oldest_handshake() {
        for (auto& weak : clients_) {
            auto client = weak.lock();
            if (client && client->handshaking()) {
                client->stop();
                return true;
            }
        }
        return false;
    }

    void shut_down() {
        if (stopped_) return;
        stopped_ = true;
        log::info(kLogTarget, "[NDI] WebSocket server shutting down");
        NDI_SERVER_RUNNING.finish(token_);
        // A newer run may already be listening; its sender stays active.
        if (!NDI_SERVER_RUNNING.running()) NDI_ACTIVE.store(false);
        boost::system::error_code ec;
        acceptor_->close(ec);
        backoff_.cancel();
        for (auto& weak : clients_)
            if (auto client = weak.lock()) client->stop();
        clients_.clear();
        subscription_.reset();
    }

    std::shared_ptr<ShutdownChannel> channel_;
    Strand strand_;
    std::unique_ptr<tcp::acceptor> acceptor_;
    asio::steady_timer backoff_;
    RunFlag::Token token_;
    std::size_t pending_cap_;
    std::shared_ptr<platform::SharedLogBudget> connection_log_;
    ShutdownChannel::Subscription subscription_;
    std::list<std::weak_ptr<FrameClient>> clients_; // in accept order
    bool stopped_ = false;
};
} // namespace

ServerAnswer start_server() {
    if (NDI_SERVER_RUNNING.running()) {
        log::info(kLogTarget, "[NDI] Server already running");
        return {true, get_status()};
    }
    bool already_running = false;
    std::string bind_failure;
    std::unique_ptr<ShutdownSender> previous;
    // Binding under the slot's lock makes overlapping starts take turns: the second one
    // finds the first one's server listening.
    const bool usable = shutdown_slot().with([&](std::unique_ptr<ShutdownSender>& slot) {
        if (NDI_SERVER_RUNNING.running()) {
            already_running = true;
            return;
        }
        previous = std::move(slot);
        Strand strand = asio::make_strand(runtime());
        auto acceptor = std::make_unique<tcp::acceptor>(strand);
        if (const auto ec = bind_listener(*acceptor)) {
            bind_failure = ec.message();
            return;
        }
        log::info(kLogTarget, "[NDI] WebSocket server listening on ws://localhost:{}", NDI_SERVER_PORT);
        const RunFlag::Token token = NDI_SERVER_RUNNING.start();
        auto channel = std::make_shared<ShutdownChannel>();
        slot = std::make_unique<ShutdownSender>(channel);
        std::make_shared<Server>(channel, std::move(strand), std::move(acceptor), token)->start();
    });
    previous.reset(); // closes the earlier channel: whatever still listens on it ends
    if (!usable) return {false, kPoisonedLock};
    if (already_running) {
        log::info(kLogTarget, "[NDI] Server already running");
        return {true, get_status()};
    }
    if (!bind_failure.empty()) {
        log::error(kLogTarget, "[NDI] Failed to bind WebSocket server: {}", bind_failure);
        return {false, "Failed to bind WebSocket server: " + bind_failure};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log::info(kLogTarget, "[NDI] Native NDI server started");
    return {true, get_status()};
}

void stop_server() {
    shutdown_slot().with([&](std::unique_ptr<ShutdownSender>& slot) {
        // Cleared here rather than when the server's strand gets to it, so that a start
        // right after this stop begins a new server instead of finding this one.
        NDI_SERVER_RUNNING.stop();
        if (slot && slot->channel().receivers() > 0) slot->channel().send();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log::info(kLogTarget, "[NDI] Native NDI server stopped");
}

} // namespace sivra::ndi
