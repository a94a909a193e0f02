#pragma once
// One frame-server client, from the accepted connection to its end.
#include <chrono>
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "platform/log_budget.hpp"

namespace sivra::ndi {

// A client that has not finished its WebSocket handshake by then is dropped.
inline constexpr auto kHandshakeTimeout = std::chrono::seconds(30);

// What the listener keeps of each client it accepted, so that a stop ends every one of them.
class FrameClient {
public:
    virtual ~FrameClient() = default;
    // Ends the client on its own strand (callable from any thread; again is harmless).
    virtual void stop() = 0;
    // True until the WebSocket handshake has succeeded or the client has ended.
    virtual bool handshaking() const = 0;
};

// Takes over a connection already counted in NDI_CLIENT_COUNT; the count goes down by one
// when the client ends, whatever the reason. The socket's executor must be a strand.
// `connection_log` is shared by the listener's clients for their connection-level lines.
std::shared_ptr<FrameClient> handle_client(boost::asio::ip::tcp::socket socket,
                                           std::shared_ptr<platform::SharedLogBudget> connection_log);

} // namespace sivra::ndi
