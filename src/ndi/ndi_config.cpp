/*
 * Serializes the NDI settings to compact JSON and decodes them from a command argument, checking
 * each field's type and range. The helpers share one pattern: each reads one value and, on a wrong
 * type or value, reports through args with a message naming the field and the record;
 * decode_ndi_config picks the array or object form and calls them in field order.
 */
#include "ndi/ndi_config.hpp"

#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>

#include "main/command.hpp"
#include "ndi/json_text.hpp"

namespace sivra::ndi {

std::string to_json(const NdiConfig& c) {
    // Only the name needs escaping; the three numbers are written as plain integers.
    return fmt::format(R"({{"name":{},"width":{},"height":{},"frameRate":{}}})", json_string(c.name), c.width,
                       c.height, c.frameRate);
}

namespace {
constexpr const char* kRecord = "struct NdiConfig";

std::string field_text(const CommandArgs& args, std::string_view key, const char* field, const nlohmann::json& v) {
    if (!v.is_string())
        args.invalid(key, fmt::format("invalid type: {}, expected a string for `{}` of {}", json_kind(v), field, kRecord));
    return v.get<std::string>();
}

std::string field_name(const CommandArgs& args, std::string_view key, const nlohmann::json& v) {
    std::string name = field_text(args, key, "name", v);
    // Length is checked before blankness, so an over-long all-space name reports its size. An
    // empty string counts as blank too, since no non-space character is found.
    if (name.size() > kMaxSourceNameBytes)
        args.invalid(key, fmt::format("invalid value: a string of {} bytes, expected at most {} bytes for `name` of {}",
                                      name.size(), kMaxSourceNameBytes, kRecord));
    if (name.find_first_not_of(" \t\r\n\v\f") == std::string::npos)
        args.invalid(key, fmt::format("invalid value: {}, expected a non-empty name for `name` of {}", json_kind(v),
                                      kRecord));
    return name;
}

std::uint32_t field_u32(const CommandArgs& args, std::string_view key, const char* field, const nlohmann::json& v) {
    // Accepts only integers from 0 to 4294967295: floats such as 30.0, negatives and 4294967296
    // are refused.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
        (v.is_number_unsigned() ? v.get<std::uint64_t>() : static_cast<std::uint64_t>(v.get<std::int64_t>())) <=
            std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    args.invalid(key, fmt::format("invalid value: {}, expected u32 for `{}` of {}", json_kind(v), field, kRecord));
}

std::uint32_t field_rate(const CommandArgs& args, std::string_view key, const nlohmann::json& v) {
    const std::uint32_t rate = field_u32(args, key, "frameRate", v);
    // 0 passes field_u32 but is refused here, as the config message also leaves a zero rate
    // unapplied.
    if (rate == 0)
        args.invalid(key, fmt::format("invalid value: integer `0`, expected a frame rate of at least 1 for `frameRate` of {}",
                                      kRecord));
    return rate;
}
} // namespace

NdiConfig decode_ndi_config(const CommandArgs& args, std::string_view key, const nlohmann::json& v) {
    NdiConfig c;
    if (v.is_array()) {
        if (v.size() != 4)
            args.invalid(key, fmt::format("invalid length {}, expected {} with 4 elements", v.size(), kRecord));
        c.name = field_name(args, key, v[0]);
        c.width = field_u32(args, key, "width", v[1]);
        c.height = field_u32(args, key, "height", v[2]);
        c.frameRate = field_rate(args, key, v[3]);
        return c;
    }
    if (!v.is_object()) args.invalid(key, fmt::format("invalid type: {}, expected {}", json_kind(v), kRecord));
    auto field = [&](const char* name) -> const nlohmann::json& {
        auto it = v.find(name);
        // A missing key is named in the error; keys beyond the four are never looked up.
        if (it == v.end()) args.invalid(key, fmt::format("missing field `{}` of {}", name, kRecord));
        return *it;
    };
    c.name = field_name(args, key, field("name"));
    c.width = field_u32(args, key, "width", field("width"));
    c.height = field_u32(args, key, "height", field("height"));
    c.frameRate = field_rate(args, key, field("frameRate"));
    return c;
}

} // namespace sivra::ndi
