/*
 * Implements the answer encoding, strict per-key argument decoding and the name registry. Decoders
 * look a key up through raw(), report an absent key with missing() and a wrong kind or range with
 * invalid(). Both throw ArgumentError, whose text names the key and the command; describe() builds
 * the quoted part of each message.
 */
#include "main/command.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace sivra {

CommandAnswer CommandAnswer::string(std::string_view text) {
    // Texts such as paths are bytes, not always UTF-8: such bytes become U+FFFD.
    return {true, nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

namespace {
const char* kind_name(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::string: return "string";
    // Arrays and objects are named sequence and map in the messages.
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::number_float: return "floating point";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer";
    default: return "value";
    }
}
std::string describe(const nlohmann::json& v) {
    // Numbers and booleans carry their value, e.g. 1.5 gives floating point `1.5`; strings are
    // quoted, and other kinds give only their name.
    if (v.is_number() || v.is_boolean()) return fmt::format("{} `{}`", kind_name(v), v.dump());
    if (v.is_string()) return fmt::format("string {}", v.dump());
    return kind_name(v);
}
} // namespace

CommandArgs::CommandArgs(std::string command, nlohmann::json object)
    : command_(std::move(command)), object_(std::move(object)) {
    // A null argument object becomes empty, so each requested key is reported missing.
    if (object_.is_null()) object_ = nlohmann::json::object();
}

const nlohmann::json* CommandArgs::raw(std::string_view key) const {
    // Any non-object, such as an array, makes every key absent.
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

void CommandArgs::missing(std::string_view key) const {
    throw ArgumentError(fmt::format("command {} missing required key {}", command_, key));
}

void CommandArgs::invalid(std::string_view key, std::string_view message) const {
    throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message));
}

const nlohmann::json& CommandArgs::required(std::string_view key) const {
    const nlohmann::json* v = raw(key);
    if (!v) missing(key);
    // A present null counts as a wrong type, not as missing.
    if (v->is_null()) invalid(key, "invalid type: null, expected a value");
    return *v;
}

std::string decode_text(const CommandArgs& args, std::string_view key, const nlohmann::json& v) {
    if (!v.is_string()) args.invalid(key, fmt::format("invalid type: {}, expected a string", describe(v)));
    return v.get<std::string>();
}

float decode_f32(const CommandArgs& args, std::string_view key, const nlohmann::json& v) {
    if (!v.is_number()) args.invalid(key, fmt::format("invalid type: {}, expected f32", describe(v)));
    // Each integer form is read as itself before conversion; large values round, e.g. 16777217
    // becomes 16777216.
    if (v.is_number_unsigned()) return static_cast<float>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<float>(v.get<std::int64_t>());
    return static_cast<float>(v.get<double>());
}

std::uint32_t decode_u32(const CommandArgs& args, std::string_view key, const nlohmann::json& v) {
    // Only the integer form counts: 1.5 and 80.0 are refused, as is anything outside 0..2^32-1.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        // Non-negative integers parse as unsigned, so 4294967296 fails here as a value error.
        if (n > std::numeric_limits<std::uint32_t>::max())
            args.invalid(key, fmt::format("invalid value: integer `{}`, expected u32", n));
        return static_cast<std::uint32_t>(n);
    }
    // Only negative integers reach this branch: -1 is a value error, while a float or a string is
    // a type error below.
    if (v.is_number_integer())
        args.invalid(key, fmt::format("invalid value: integer `{}`, expected u32", v.get<std::int64_t>()));
    args.invalid(key, fmt::format("invalid type: {}, expected u32", describe(v)));
}

std::string CommandArgs::text(std::string_view key) const {
    const nlohmann::json* v = raw(key);
    if (!v) missing(key);
    return decode_text(*this, key, *v);
}

float CommandArgs::f32(std::string_view key) const {
    const nlohmann::json* v = raw(key);
    if (!v) missing(key);
    return decode_f32(*this, key, *v);
}

std::uint32_t CommandArgs::u32(std::string_view key) const {
    const nlohmann::json* v = raw(key);
    if (!v) missing(key);
    return decode_u32(*this, key, *v);
}

std::vector<std::uint8_t> CommandArgs::bytes(std::string_view key) const {
    const nlohmann::json* v = raw(key);
    if (!v) missing(key);
    if (!v->is_array()) invalid(key, fmt::format("invalid type: {}, expected a sequence", describe(*v)));
    std::vector<std::uint8_t> out;
    out.reserve(v->size());
    for (const auto& e : *v) {
        // One test rejects anything but an unsigned number up to 255; the branches inside only
        // choose the message: 256 and -3 are value errors, while true or 2.0 are type errors.
        if (!e.is_number_unsigned() || e.get<std::uint64_t>() > 255) {
            if (e.is_number_integer() && !e.is_number_unsigned())
                invalid(key, fmt::format("invalid value: integer `{}`, expected u8", e.get<std::int64_t>()));
            if (e.is_number_unsigned())
                invalid(key, fmt::format("invalid value: integer `{}`, expected u8", e.get<std::uint64_t>()));
            invalid(key, fmt::format("invalid type: {}, expected u8", describe(e)));
        }
        // The first bad element aborts the call; an empty array gives an empty vector.
        out.push_back(static_cast<std::uint8_t>(e.get<std::uint64_t>()));
    }
    return out;
}

void CommandRegistry::add(std::string name, CommandKind kind, CommandBody body) {
    // Adding a name twice keeps the later kind and body.
    entries_.insert_or_assign(std::move(name), CommandEntry{kind, std::move(body)});
}

const CommandEntry* CommandRegistry::find(std::string_view name) const {
    // The transparent comparator lets a string_view key be looked up without building a string.
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandRegistry::names() const {
    std::vector<std::string> out;
    // The map keeps names sorted, so the list comes out in byte order.
    for (const auto& [name, entry] : entries_) out.push_back(name);
    return out;
}

} // namespace sivra
