#pragma once
// Settings of one native window capture run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace sivra {
class CommandArgs;
}

namespace sivra::window_capture {

// The largest output a capture makes (8K UHD); a larger one would only exhaust memory.
inline constexpr std::uint32_t kMaxCaptureWidth = 7680;
inline constexpr std::uint32_t kMaxCaptureHeight = 4320;

struct CaptureConfig {
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint32_t frameRate = 60;
    std::optional<std::string> windowTitle;
};

// The optional `config` argument: absent or null gives the defaults; otherwise an object with
// width, height, frameRate (and windowTitle, text or null, optional) or an array of exactly
// these four values in order. Faults are invalid-argument errors naming the record.
CaptureConfig decode_capture_config(const CommandArgs& args, std::string_view key);

} // namespace sivra::window_capture
