#pragma once
// Small JSON text helpers for the hand-written compact answers of this module.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sivra::ndi {

// A JSON string literal for `text`; bytes that are not UTF-8 become U+FFFD instead of failing.
inline std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// How a value is named in argument errors: its kind, and the value itself for scalars.
inline std::string json_kind(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::string: return "string " + json_string(v.get<std::string>());
    case nlohmann::json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    default: return "integer `" + v.dump() + "`";
    }
}

} // namespace sivra::ndi
