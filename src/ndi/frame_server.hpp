#pragma once
// The frame server: a WebSocket server on the loopback interface that takes the front end's
// rendered frames and settings and hands the frames to the NDI sender. Everything runs on
// the shared asynchronous runtime; each client is its own chain of handlers on its own strand,
// and the listener keeps a list of the clients it accepted so that a stop ends them all.
#include <cstdint>
#include <memory>
#include <string>

#include "ndi/shutdown_channel.hpp"

namespace sivra::ndi {

inline constexpr std::uint16_t NDI_SERVER_PORT = 9900;
inline constexpr std::uint64_t kMaxMessageBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxFrameBytes = 16ull * 1024 * 1024;

// The command bodies: both block their runtime thread for 100 ms, then answer. A start
// answers ok only when a server is listening (this one, or one already running).
struct ServerAnswer {
    bool ok;
    std::string text; // status JSON when ok, the error text otherwise
};
ServerAnswer start_server();
void stop_server();

} // namespace sivra::ndi
