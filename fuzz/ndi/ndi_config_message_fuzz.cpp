// Any text as a config message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ndi/config_message.hpp"

using namespace sivra::ndi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto changes = parse_config_message(text);
    if (!changes) return 0;
    NdiConfig config;
    apply(*changes, config);
    // The stored rate never becomes 0 through a message, nor the name blank or oversized.
    if (config.frameRate == 0) std::abort();
    if (changes->zero_frame_rate && changes->frameRate) std::abort();
    if (config.name.empty() || config.name.size() > kMaxSourceNameBytes) std::abort();
    if (changes->name && (changes->blank_name || changes->oversized_name)) std::abort();
    return 0;
}
