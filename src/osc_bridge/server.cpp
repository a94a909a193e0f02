/*
 * Runs the bridge's loopback WebSocket server. spawn_server starts run_server on a strand;
 * run_server binds the listener, creates the shared bridge state, starts the first target look-up
 * and the accept loop, then polls the run flag every 100 ms and closes the acceptor once its token
 * is no longer current. Each accepted connection gets its own strand and a handle_client
 * coroutine, which judges the Origin before finishing the WebSocket handshake and then passes each
 * text message through handle_text into the lighting rules under the state lock. Host look-ups run
 * outside that lock via resolve_target, and the answer returns to the state together with the
 * request's generation.
 */
#include "osc_bridge/server.hpp"

#include <chrono>
#include <exception>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "main/process_state.hpp"
#include "osc_bridge/bridge_constants.hpp"
#include "osc_bridge/incoming_message.hpp"
#include "osc_bridge/lighting_rules.hpp"
#include "osc_bridge/origin_policy.hpp"
#include "platform/async_runtime.hpp"
#include "platform/log.hpp"

namespace sivra::osc_bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Poll interval for the run flag, also used as the pause after a failed accept.
constexpr auto kFlagCheck = 100ms;
// Time allowed for the HTTP upgrade request to arrive.
constexpr auto kHandshakeTimeout = 30s;
// A start right after a stop finds the previous run still holding the port until its next
// flag check; wait for it rather than fail.
constexpr auto kBindPatience = 1s;
// With 1 s of patience, this allows about 50 bind attempts.
constexpr auto kBindRetry = 20ms;

// Awaited operations complete with (error, results) tuples instead of throwing.
auto use_tuple() { return asio::as_tuple(asio::use_awaitable); }

// Turns a coroutine's exception into log text; exceptions not derived from std::exception become
// "unknown error".
std::string describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown error";
    }
}

// Each step runs only if the previous one succeeded. On any failure the acceptor is closed, so the
// next attempt's open starts from a closed acceptor.
boost::system::error_code try_listen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    // Connections of an earlier run in TIME_WAIT must not keep the port from binding.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

// Binds the listener, or gives the failure text.
asio::awaitable<std::string> bind_listener(tcp::acceptor& acceptor, std::uint16_t port, RunFlag::Token token) {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    // Only address_in_use is retried, every 20 ms, until 1 s has passed or the token is no longer
    // current; any other error fails at once. An empty string means success.
    const auto give_up = std::chrono::steady_clock::now() + kBindPatience;
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
        const auto ec = try_listen(acceptor, endpoint);
        if (!ec) co_return std::string();
        if (ec != asio::error::address_in_use || std::chrono::steady_clock::now() >= give_up ||
            !OSC_BRIDGE_RUNNING.is_current(token))
            co_return fmt::format("Failed to bind port {}: {}", port, ec.message());
        pause.expires_after(kBindRetry);
        co_await pause.async_wait(use_tuple());
    }
}

asio::awaitable<void> accept_clients(std::shared_ptr<tcp::acceptor> acceptor, std::shared_ptr<SharedBridgeState> state) {
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
        // Each connection gets its own strand, so clients run in parallel and share only the
        // locked state.
        auto [ec, peer] = co_await acceptor->async_accept(asio::make_strand(runtime()), use_tuple());
        // Closing the acceptor ends the pending accept with an error; checking is_open first keeps
        // shutdown from being logged as an accept error.
        if (!acceptor->is_open()) co_return; // the run is shutting down
        if (ec) {
            log::error(kLogTarget, "[OSC Bridge] Accept error: {}", ec.message());
            // A failing accept (out of descriptors) would fail again at once; breathe first.
            pause.expires_after(kFlagCheck);
            co_await pause.async_wait(use_tuple());
            continue;
        }
        boost::system::error_code peer_ec;
        // The error from remote_endpoint is ignored, because the address is used only for the log
        // line.
        const auto remote = peer.remote_endpoint(peer_ec);
        log::info(kLogTarget, "[OSC Bridge] Client connected from {}:{}", remote.address().to_string(), remote.port());
        tcp::socket client(std::move(peer));
        auto executor = client.get_executor();
        // An exception in a client coroutine is logged here and ends only that client.
        asio::co_spawn(executor, handle_client(std::move(client), state), [](std::exception_ptr e) {
            if (e) log::error(kLogTarget, "[OSC Bridge] Client task failed: {}", describe(e));
        });
    }
}

// End of stream is a normal end and is not logged as a warning.
bool silent_end(const boost::system::error_code& ec) {
    return ec == asio::error::eof || ec == http::error::end_of_stream;
}

// Handles one text message; returns a target name to look up, if the message asks for one.
std::optional<ResolveRequest> handle_text(SharedBridgeState& state, const std::string& text) {
    // Parsing happens before the lock is taken; a malformed message is logged and changes no
    // state.
    ParsedMessage parsed = parse_incoming_message(text);
    if (!parsed.message) {
        log::warn(kLogTarget, "[OSC Bridge] Parse error: {}", parsed.error);
        return std::nullopt;
    }
    std::optional<ResolveRequest> lookup;
    // The rules and the look-up request run in one locked section, so the request reflects the
    // state this message left. The look-up itself starts after the lock is released.
    state.with([&](OscBridgeState& s) {
        if (const auto* energy = std::get_if<IncomingMessage::Energy>(&parsed.message->body))
            process_energy(s, energy->energy, energy->bass, energy->mid, energy->high);
        else
            apply_config(s, std::get<IncomingMessage::Config>(parsed.message->body));
        lookup = s.take_resolve_request(); // a first look-up, or a retry that is due
    });
    return lookup;
}

} // namespace

void resolve_target(std::shared_ptr<SharedBridgeState> state, ResolveRequest request) {
    // The handler captures the resolver, keeping it alive until the answer arrives.
    auto resolver = std::make_shared<asio::ip::udp::resolver>(runtime());
    // IPv4 only: the socket is IPv4. The first address wins, as with any resolver result.
    resolver->async_resolve(
        asio::ip::udp::v4(), request.host, std::to_string(request.port), asio::ip::resolver_base::numeric_service,
        [resolver, state, generation = request.generation](const boost::system::error_code& ec,
                                                           const asio::ip::udp::resolver::results_type& results) {
            // An error or an empty result is passed on as no endpoint.
            std::optional<asio::ip::udp::endpoint> endpoint;
            if (!ec && !results.empty()) endpoint = results.begin()->endpoint();
            state->with([&](OscBridgeState& s) { s.adopt_resolved(generation, endpoint); });
        });
}

asio::awaitable<void> handle_client(tcp::socket socket, std::shared_ptr<SharedBridgeState> state) {
    // The same buffer serves the HTTP read and the later WebSocket reads.
    websocket::stream<beast::tcp_stream> ws(std::move(socket));
    beast::flat_buffer buffer;

    // Read the upgrade request ourselves so that its Origin can be judged first.
    http::request_parser<http::string_body> request_parser;
    // The 30 s limit covers only reading the upgrade request, so a client that sends nothing is
    // dropped then.
    beast::get_lowest_layer(ws).expires_after(kHandshakeTimeout);
    auto [read_ec, read_n] = co_await http::async_read(ws.next_layer(), buffer, request_parser, use_tuple());
    (void)read_n;
    if (read_ec) {
        log::error(kLogTarget, "[OSC Bridge] WebSocket handshake failed: {}", read_ec.message());
        co_return;
    }
    auto request = request_parser.release();
    std::optional<std::string_view> origin;
    if (auto it = request.find(http::field::origin); it != request.end())
        origin = std::string_view(it->value().data(), it->value().size());
    // A request without an Origin is allowed, so origin always holds a value whenever this branch
    // logs it.
    if (!origin_allowed(origin)) {
        log::error(kLogTarget, "[OSC Bridge] WebSocket handshake failed: origin {} is not allowed", *origin);
        http::response<http::string_body> refusal{http::status::forbidden, request.version()};
        refusal.set(http::field::content_type, "text/plain");
        refusal.keep_alive(false);
        refusal.body() = "Origin not allowed\n";
        refusal.prepare_payload();
        // The write result is ignored; the connection is shut down either way.
        co_await http::async_write(ws.next_layer(), refusal, use_tuple());
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        co_return;
    }
    // The read deadline is lifted before the WebSocket layer applies its own server timeouts.
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A message longer than kMaxTextMessageBytes fails the read, which ends this connection
    // through the error branch below.
    ws.read_message_max(kMaxTextMessageBytes);
    // The request already read completes the handshake, so it is not read twice.
    auto [accept_ec] = co_await ws.async_accept(request, use_tuple());
    if (accept_ec) {
        log::error(kLogTarget, "[OSC Bridge] WebSocket handshake failed: {}", accept_ec.message());
        co_return;
    }

    // Pings are answered by the WebSocket layer with the same payload; pongs and binary
    // messages change nothing.
    for (;;) {
        auto [ec, n] = co_await ws.async_read(buffer, use_tuple());
        // Only a close frame triggers the disconnect blackout; end of stream and other errors end
        // the client without it.
        if (ec == websocket::error::closed) {
            log::info(kLogTarget, "[OSC Bridge] Client disconnected");
            state->with([](OscBridgeState& s) { blackout_on_disconnect(s); });
            co_return;
        }
        if (ec) {
            if (!silent_end(ec)) log::warn(kLogTarget, "[OSC Bridge] WebSocket error: {}", ec.message());
            co_return;
        }
        if (ws.got_text()) {
            const std::string text = beast::buffers_to_string(buffer.data());
            if (auto lookup = handle_text(*state, text)) resolve_target(state, std::move(*lookup));
        }
        // Removing the message's bytes keeps the next message from being appended to this one.
        buffer.consume(n);
    }
}

// Runs on the strand made by spawn_server; every normal exit, including a failed bind, ends in
// finish(token).
asio::awaitable<void> run_server(std::uint16_t port, RunFlag::Token token) {
    log::info(kLogTarget, "[OSC Bridge] Spawn started, launching server...");
    log::info(kLogTarget, "[OSC Bridge] Starting native WebSocket server on port {}...", port);
    auto executor = co_await asio::this_coro::executor;
    auto acceptor = std::make_shared<tcp::acceptor>(executor);
    const std::string failure = co_await bind_listener(*acceptor, port, token);
    if (!failure.empty()) {
        log::error(kLogTarget, "[OSC Bridge] Error: {}", failure);
    } else {
        log::info(kLogTarget, "[OSC Bridge] WebSocket server listening on port {}", port);
        // The state is created only after the port is bound, using the steady clock and
        // CONTROLLER_TOGGLES.
        auto state = std::make_shared<SharedBridgeState>(
            OscBridgeState(runtime(), [] { return std::chrono::steady_clock::now(); }, CONTROLLER_TOGGLES));
        std::optional<ResolveRequest> lookup;
        state->with([&](OscBridgeState& s) {
            // The UDP socket is bound and the first look-up is taken under the lock before the
            // accept loop starts.
            s.bind_socket();
            lookup = s.take_resolve_request();
        });
        if (lookup) resolve_target(state, std::move(*lookup));
        // The accept loop shares this strand, so closing the acceptor below cannot race it.
        asio::co_spawn(executor, accept_clients(acceptor, std::move(state)), [](std::exception_ptr e) {
            if (e) log::error(kLogTarget, "[OSC Bridge] Accept loop failed: {}", describe(e));
        });
        asio::steady_timer tick(executor);
        // Once the token is no longer current, the loop ends within about 100 ms.
        while (OSC_BRIDGE_RUNNING.is_current(token)) {
            tick.expires_after(kFlagCheck);
            co_await tick.async_wait(use_tuple());
        }
        log::info(kLogTarget, "[OSC Bridge] Shutting down");
        boost::system::error_code ignored;
        // Closing ends the pending accept, and the accept loop then returns.
        acceptor->close(ignored);
    }
    OSC_BRIDGE_RUNNING.finish(token);
    log::info(kLogTarget, "[OSC Bridge] Stopped");
}

void spawn_server(std::uint16_t port, RunFlag::Token token) {
    // The failure handler finishes the token itself, because an exception skips run_server's own
    // finish call.
    asio::co_spawn(asio::make_strand(runtime()), run_server(port, token), [token](std::exception_ptr e) {
        if (!e) return;
        log::error(kLogTarget, "[OSC Bridge] Error: {}", describe(e));
        OSC_BRIDGE_RUNNING.finish(token);
        log::info(kLogTarget, "[OSC Bridge] Stopped");
    });
}

} // namespace sivra::osc_bridge
