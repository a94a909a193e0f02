#pragma once
// The bridge's WebSocket server: one task per server run that listens on 127.0.0.1 and
// looks at the run flag every 100 ms, and one task per client. All clients of a run share
// one OscBridgeState behind one lock, held for the whole handling of one message (UDP sends
// included) so that the datagrams of one message leave together and in order. Clients of a
// stopped run keep their run's state until they disconnect.
#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "osc_bridge/bridge_state.hpp"
#include "platform/guarded_slot.hpp"
#include "platform/run_flag.hpp"

namespace sivra::osc_bridge {

using SharedBridgeState = GuardedSlot<OscBridgeState>;

// Starts the server task of the run `token` of OSC_BRIDGE_RUNNING on the shared runtime
// and returns at once. A listener that cannot be bound ends that run (and only that run).
void spawn_server(std::uint16_t port, RunFlag::Token token);

boost::asio::awaitable<void> run_server(std::uint16_t port, RunFlag::Token token);
boost::asio::awaitable<void> handle_client(boost::asio::ip::tcp::socket socket,
                                           std::shared_ptr<SharedBridgeState> state);

// Looks up a target name off the state lock and stores the address when it is still wanted.
void resolve_target(std::shared_ptr<SharedBridgeState> state, ResolveRequest request);

} // namespace sivra::osc_bridge
