#pragma once
// One frame-server client, from the accepted connection to its end.
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "ndi/shutdown_channel.hpp"

namespace sivra::ndi {

// Takes over a connection already counted in NDI_CLIENT_COUNT; the count goes down by one
// when the client ends, whatever the reason. The socket's executor must be a strand.
void handle_client(boost::asio::ip::tcp::socket socket, const std::shared_ptr<ShutdownChannel>& channel);

} // namespace sivra::ndi
