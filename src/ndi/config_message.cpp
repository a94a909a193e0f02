#include "ndi/config_message.hpp"

#include <nlohmann/json.hpp>

namespace sivra::ndi {
namespace {
// A non-negative JSON integer, cut to its low 32 bits; fractions, negatives and texts are not.
std::optional<std::uint32_t> low_bits(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    if (!it->is_number_unsigned() && it->get<std::int64_t>() < 0) return std::nullopt;
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}
} // namespace

std::optional<ConfigChanges> parse_config_message(std::string_view text) {
    const auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto type = doc.find("type");
    if (type == doc.end() || !type->is_string() || type->get_ref<const std::string&>() != "config")
        return std::nullopt;
    ConfigChanges c;
    if (auto name = doc.find("name"); name != doc.end() && name->is_string()) c.name = name->get<std::string>();
    c.width = low_bits(doc, "width");
    c.height = low_bits(doc, "height");
    c.frameRate = low_bits(doc, "frameRate");
    if (c.frameRate == 0u) {
        c.frameRate.reset();
        c.zero_frame_rate = true;
    }
    return c;
}

void apply(const ConfigChanges& c, NdiConfig& config) {
    if (c.name) config.name = *c.name;
    if (c.width) config.width = *c.width;
    if (c.height) config.height = *c.height;
    if (c.frameRate) config.frameRate = *c.frameRate;
}

} // namespace sivra::ndi
