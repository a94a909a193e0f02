#pragma once
#include <cstdint>

namespace sivra::osc_bridge {

inline constexpr const char* kLogTarget = "tavrilume_sivra::osc_bridge";

// The WebSocket port the front end connects to.
inline constexpr std::uint16_t OSC_BRIDGE_PORT = 9998;

// Where OSC goes until a client configures the target: the lighting controller's
// multicast-DNS name and its usual OSC port.
inline constexpr const char* kDefaultOscIp = "lighting-controller.local";
inline constexpr std::uint16_t kDefaultOscPort = 7672;

// Refuse client text messages above this size.
inline constexpr std::size_t kMaxTextMessageBytes = 64 * 1024;

} // namespace sivra::osc_bridge
