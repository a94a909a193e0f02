#include "ndi/frame_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <optional>
#include <thread>

#include "main/process_state.hpp"
#include "ndi/client_session.hpp"
#include "ndi/ndi_sender.hpp"
#include "ndi/ndi_state.hpp"
#include "platform/async_runtime.hpp"
#include "platform/guarded_slot.hpp"
#include "platform/log.hpp"
#include "platform/worker_guard.hpp"

namespace sivra::ndi {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
GuardedSlot<std::unique_ptr<ShutdownSender>>& shutdown_slot() {
    static GuardedSlot<std::unique_ptr<ShutdownSender>> slot;
    return slot;
}

class Server : public std::enable_shared_from_this<Server> {
public:
    explicit Server(std::shared_ptr<ShutdownChannel> channel)
        : channel_(std::move(channel)), strand_(asio::make_strand(runtime())), acceptor_(strand_) {}

    // Runs on the server's strand, so a shutdown signalled meanwhile waits for it.
    void run() {
        std::weak_ptr<Server> weak = weak_from_this();
        subscription_ = channel_->subscribe([weak] {
            if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->shut_down(); });
        });
        boost::system::error_code ec;
        // Only the application's own front end connects: listen on loopback alone.
        const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), NDI_SERVER_PORT);
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            log::error(kLogTarget, "[NDI] Failed to bind WebSocket server: {}", ec.message());
            stopped_ = true;
            subscription_.reset();
            return;
        }
        log::info(kLogTarget, "[NDI] WebSocket server listening on ws://localhost:{}", NDI_SERVER_PORT);
        NDI_SERVER_RUNNING.store(true);

        if (init_sender(configured_name()))
            log::info(kLogTarget, "[NDI] NDI sender ready - output visible in OBS/vMix");
        else
            log::warn(kLogTarget, "[NDI] NDI sender not available - frames processed but not output");

        accept();
    }

    asio::strand<asio::io_context::executor_type> executor() const { return strand_; }

private:
    void accept() {
        if (stopped_) return;
        acceptor_.async_accept(asio::make_strand(runtime()),
                               [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
                                   self->on_accept(ec, std::move(socket));
                               });
    }

    void on_accept(boost::system::error_code ec, tcp::socket socket) {
        if (stopped_) return;
        if (ec) {
            log::error(kLogTarget, "[NDI] Accept error: {}", ec.message());
        } else {
            boost::system::error_code peer_ec;
            const auto peer = socket.remote_endpoint(peer_ec);
            log::info(kLogTarget, "[NDI] Client connected from {}:{}", peer.address().to_string(), peer.port());
            NDI_CLIENT_COUNT.fetch_add(1);
            handle_client(std::move(socket), channel_);
        }
        accept();
    }

    void shut_down() {
        if (stopped_) return;
        stopped_ = true;
        log::info(kLogTarget, "[NDI] WebSocket server shutting down");
        NDI_SERVER_RUNNING.store(false);
        NDI_ACTIVE.store(false);
        boost::system::error_code ec;
        acceptor_.close(ec);
        subscription_.reset();
    }

    std::shared_ptr<ShutdownChannel> channel_;
    asio::strand<asio::io_context::executor_type> strand_;
    tcp::acceptor acceptor_;
    ShutdownChannel::Subscription subscription_;
    bool stopped_ = false;
};
} // namespace

void run_server(std::shared_ptr<ShutdownChannel> channel) {
    auto server = std::make_shared<Server>(std::move(channel));
    asio::post(server->executor(), [server] {
        platform::run_guarded("ndi-server", [&] { server->run(); });
    });
}

ServerAnswer start_server() {
    if (NDI_SERVER_RUNNING.load(std::memory_order_relaxed)) {
        log::info(kLogTarget, "[NDI] Server already running");
        return {true, get_status()};
    }
    auto channel = std::make_shared<ShutdownChannel>();
    std::unique_ptr<ShutdownSender> previous;
    const bool stored = shutdown_slot().with([&](std::unique_ptr<ShutdownSender>& slot) {
        previous = std::move(slot);
        slot = std::make_unique<ShutdownSender>(channel);
    });
    if (!stored) return {false, kPoisonedLock};
    previous.reset(); // closes the earlier channel: whatever still listens on it ends
    run_server(channel);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log::info(kLogTarget, "[NDI] Native NDI server started");
    return {true, get_status()};
}

void stop_server() {
    shutdown_slot().with([&](std::unique_ptr<ShutdownSender>& slot) {
        if (slot && slot->channel().receivers() > 0) slot->channel().send();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log::info(kLogTarget, "[NDI] Native NDI server stopped");
}

} // namespace sivra::ndi
