/*
 * Turns the `config` command argument into a CaptureConfig. It accepts either the object form or
 * the four-element array form, and keeps the defaults when the argument is absent or null. Every
 * numeric field goes through field_u32 and the title through field_title, so both forms share the
 * same checks and the same fault wording, and every fault names the record.
 */
#include "window_capture/capture_config.hpp"

#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>

#include "main/command.hpp"
#include "ndi/json_text.hpp"

namespace sivra::window_capture {
namespace {
constexpr const char* kRecord = "struct CaptureConfig";

// Accepts only whole numbers from 0 to 4294967295; floats, negatives, text and larger values such
// as 4294967296 are reported as faults naming `field`.
std::uint32_t field_u32(const CommandArgs& args, std::string_view key, const char* field, const nlohmann::json& v) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    // A non-negative integer held as signed is read again as unsigned and checked by the first
    // branch, so 5 and 5u give the same result.
    if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() >= 0)
        return field_u32(args, key, field, nlohmann::json(v.get<std::uint64_t>()));
    args.invalid(key, fmt::format("invalid value: {}, expected u32 for `{}` of {}", ndi::json_kind(v), field, kRecord));
}

// Null means no title; any other value that is not a string is a fault.
std::optional<std::string> field_title(const CommandArgs& args, std::string_view key, const nlohmann::json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string())
        args.invalid(key, fmt::format("invalid type: {}, expected a string for `windowTitle` of {}", ndi::json_kind(v),
                                      kRecord));
    return v.get<std::string>();
}
} // namespace

CaptureConfig decode_capture_config(const CommandArgs& args, std::string_view key) {
    const nlohmann::json* raw = args.raw(key);
    CaptureConfig c;
    if (!raw || raw->is_null()) return c;
    const nlohmann::json& v = *raw;
    if (v.is_array()) {
        if (v.size() != 4)
            args.invalid(key, fmt::format("invalid length {}, expected {} with 4 elements", v.size(), kRecord));
        c.width = field_u32(args, key, "width", v[0]);
        c.height = field_u32(args, key, "height", v[1]);
        c.frameRate = field_u32(args, key, "frameRate", v[2]);
        c.windowTitle = field_title(args, key, v[3]);
        return c;
    }
    if (!v.is_object()) args.invalid(key, fmt::format("invalid type: {}, expected {}", ndi::json_kind(v), kRecord));
    auto field = [&](const char* name) -> const nlohmann::json& {
        auto it = v.find(name);
        if (it == v.end()) args.invalid(key, fmt::format("missing field `{}` of {}", name, kRecord));
        return *it;
    };
    c.width = field_u32(args, key, "width", field("width"));
    c.height = field_u32(args, key, "height", field("height"));
    c.frameRate = field_u32(args, key, "frameRate", field("frameRate"));
    if (auto it = v.find("windowTitle"); it != v.end()) c.windowTitle = field_title(args, key, *it);
    return c;
}

} // namespace sivra::window_capture
