#pragma once
// NDI_SENDER: the one NDI send instance of the process, created on first success of
// init_sender and never destroyed. Sends hold its lock for the duration of the runtime
// call, so frames from every producer are serialised.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sivra::ndi {

// True when a sender exists after the call. Marks the output active in either case.
bool init_sender(const std::string& name);

// The name receivers see: the one the sender was created with, which later renames do not
// change. Empty while no sender exists.
std::optional<std::string> sender_name();

// True when the NDI runtime library was found and loaded and has not refused to start, so
// frames handed to the sender can reach the network.
bool runtime_available();

// Send one frame if a sender exists; otherwise the frame is dropped without a log line.
void send_video_frame(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                      std::uint32_t fps);
void send_uyvy_frame(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                     std::uint32_t fps);

} // namespace sivra::ndi
