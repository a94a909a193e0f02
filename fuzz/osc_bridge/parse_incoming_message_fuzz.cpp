// Feeds arbitrary bytes to the bridge's message reader. Besides crashes and sanitizer
// findings it checks that the reader answers with exactly one of message and reason, and
// never accepts a text that is not a single valid JSON value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "osc_bridge/incoming_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = sivra::osc_bridge::parse_incoming_message(text);
    if (parsed.message.has_value() == !parsed.error.empty()) __builtin_trap();
    if (parsed.message && !nlohmann::json::accept(text.begin(), text.end())) __builtin_trap();
    return 0;
}
