/*
 * Turns one WebSocket text message into an IncomingMessage or an error text. The reader feeds
 * TreeBuilder, which records a shallow Node tree that keeps duplicate keys and the written form of
 * decimals. to_message then reads that tree either as an object keyed by name or as a
 * seven-element array by position, and the to_* helpers check each field's kind and range. Every
 * check fails by throwing Refused, which parse_incoming_message turns into the error text, so a
 * partly read message is never returned.
 */
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "osc_bridge/incoming_message.hpp"

namespace sivra::osc_bridge {
namespace {

// A JSON value as written. Objects keep every member, duplicates included, and numbers keep
// the form they were written in; a tree parser would hide both. Only the levels that a
// message can use are kept: containers nested deeper are recorded by kind alone, so a
// deeply nested text costs no stack and no memory beyond its own size.
struct Node {
    // Negative and Unsigned follow the reader's two integer callbacks; Fraction is any number the
    // reader delivered as a double.
    enum class Kind { Null, Bool, Negative, Unsigned, Fraction, String, Object, Array };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t negative = 0;
    std::uint64_t unsigned_value = 0;
    double fraction = 0.0;
    std::string text; // string contents, or a number's written form
    // In objects, keys[i] names children[i]; arrays leave keys empty.
    std::vector<std::string> keys;
    std::vector<Node> children;
};

constexpr std::size_t kKeptLevels = 2; // the message (0) and its records (1) keep their children

// Each reader callback returns true to continue; only parse_error returns false, which stops the
// read.
class TreeBuilder {
public:
    bool null() { return place(Node{}); }
    bool boolean(bool v) {
        Node n;
        n.kind = Node::Kind::Bool;
        n.boolean = v;
        return place(std::move(n));
    }
    bool number_integer(std::int64_t v) {
        Node n;
        n.kind = Node::Kind::Negative;
        n.negative = v;
        return place(std::move(n));
    }
    bool number_unsigned(std::uint64_t v) {
        Node n;
        n.kind = Node::Kind::Unsigned;
        n.unsigned_value = v;
        return place(std::move(n));
    }
    bool number_float(double v, const std::string& written) {
        Node n;
        n.kind = Node::Kind::Fraction;
        n.fraction = v;
        // Text is copied only at kept levels, because place drops the node anyway while skipping.
        if (skipped_ == 0) n.text = written;
        return place(std::move(n));
    }
    bool string(std::string& v) {
        Node n;
        n.kind = Node::Kind::String;
        if (skipped_ == 0) n.text = std::move(v);
        return place(std::move(n));
    }
    bool binary(nlohmann::json::binary_t&) { return place(Node{}); } // never produced by the text reader
    bool start_object(std::size_t) { return open(Node::Kind::Object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Node::Kind::Array); }
    bool end_array() { return close(); }
    // The key waits in key_ until add pairs it with the next value; keys inside skipped containers
    // are not kept.
    bool key(std::string& k) {
        if (skipped_ == 0) key_ = std::move(k);
        return true;
    }
    // Keeps the reader's message as the error text; returning false ends the parse as a failure.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        if (auto end = error_.find("] "); !error_.empty() && error_[0] == '[' && end != std::string::npos)
            error_.erase(0, end + 2);
        return false;
    }

    Node& root() { return root_; }
    const std::string& error() const { return error_; }

private:
    // The first value becomes the root, and later ones go into the innermost open container,
    // taking the pending key when that container is an object. Returns the new node so open can
    // track it.
    Node* add(Node n) {
        if (open_.empty()) {
            root_ = std::move(n);
            return &root_;
        }
        Node& parent = *open_.back();
        if (parent.kind == Node::Kind::Object) parent.keys.push_back(std::move(key_));
        parent.children.push_back(std::move(n));
        return &parent.children.back();
    }
    bool place(Node n) {
        if (skipped_ == 0) add(std::move(n));
        return true;
    }
    // Inside a skipped container, opening only deepens the count. At the kept limit the container
    // is still added, empty, so its kind can be reported. For example, with the message and its
    // drums object open, a third-level array is recorded and its contents skipped.
    bool open(Node::Kind kind) {
        if (skipped_ > 0) {
            ++skipped_;
            return true;
        }
        Node n;
        n.kind = kind;
        Node* added = add(std::move(n));
        if (open_.size() >= kKeptLevels)
            ++skipped_;
        else
            open_.push_back(added); // its parent does not grow while it is open
        return true;
    }
    // Each close undoes exactly one open: a skipped level if any remain, otherwise the innermost
    // kept one.
    bool close() {
        if (skipped_ > 0)
            --skipped_;
        else
            open_.pop_back();
        return true;
    }

    Node root_;
    // Pointers into root_'s tree for the kept containers currently open, innermost last.
    std::vector<Node*> open_;
    // Depth of containers entered beyond the kept levels; while this is above zero, values and
    // keys are dropped.
    std::size_t skipped_ = 0;
    std::string key_;
    std::string error_;
};

// Carries a refusal text; only this type is caught and turned into a parse error.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <class... A>
[[noreturn]] void refuse(fmt::format_string<A...> f, A&&... a) {
    throw Refused(fmt::format(f, std::forward<A>(a)...));
}

const char* kind_name(const Node& n) {
    switch (n.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Bool: return "a boolean";
    case Node::Kind::Negative:
    case Node::Kind::Unsigned:
    case Node::Kind::Fraction: return "a number";
    case Node::Kind::String: return "a string";
    case Node::Kind::Object: return "an object";
    case Node::Kind::Array: return "an array";
    }
    return "a value";
}

// The member `key` of an object: nullptr when absent or null. A listed key given twice is refused.
const Node* member(const Node& object, std::string_view key, std::string_view record) {
    // Scans every key so a second occurrence is found even after the first. A null value counts as
    // absent, so optional fields may be written as null.
    const Node* found = nullptr;
    for (std::size_t i = 0; i < object.keys.size(); ++i) {
        if (object.keys[i] != key) continue;
        if (found) refuse("duplicate key `{}` in {}", key, record);
        found = &object.children[i];
    }
    if (found && found->kind == Node::Kind::Null) return nullptr;
    return found;
}

// Turns an absent or null field into the missing-field refusal, naming the record.
const Node& required(const Node* value, std::string_view key, std::string_view record) {
    if (!value) refuse("missing field `{}` in {}", key, record);
    return *value;
}

// Integers are converted with float rounding, so 16777217 becomes 16777216.
float to_f32(const Node& n, std::string_view key) {
    switch (n.kind) {
    case Node::Kind::Unsigned: return static_cast<float>(n.unsigned_value);
    case Node::Kind::Negative: return static_cast<float>(n.negative);
    case Node::Kind::Fraction: {
        // Round the written decimal straight to float: going through double first can round twice.
        float value = 0.0f;
        const char* first = n.text.data();
        const char* last = first + n.text.size();
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) return static_cast<float>(n.fraction); // ±inf or ±0
        // Any other failure to read the whole written text also falls back to the reader's double.
        if (ec != std::errc() || end != last) return static_cast<float>(n.fraction);
        return value;
    }
    default: refuse("`{}` must be a number, got {}", key, kind_name(n));
    }
}

// Tells 1e3 or 2.0 apart from a whole number that became a Fraction only because it did not fit
// the integer kinds.
bool has_fraction_or_exponent(const std::string& text) {
    return text.find_first_of(".eE") != std::string::npos;
}

// An integer field: a number written without fraction and exponent, within [lo, hi].
std::int64_t to_integer(const Node& n, std::string_view key, std::int64_t lo, std::uint64_t hi) {
    // Unsigned values are checked only against hi, and Negative ones only against lo. A Fraction
    // never passes: written with a fraction or exponent it is not an integer, and written as a
    // whole number it lay beyond the integer kinds.
    switch (n.kind) {
    case Node::Kind::Unsigned:
        if (n.unsigned_value > hi) refuse("`{}` out of range {}..{}: {}", key, lo, hi, n.unsigned_value);
        return static_cast<std::int64_t>(n.unsigned_value);
    case Node::Kind::Negative:
        if (n.negative < lo) refuse("`{}` out of range {}..{}: {}", key, lo, hi, n.negative);
        return n.negative;
    case Node::Kind::Fraction:
        if (has_fraction_or_exponent(n.text)) refuse("`{}` must be an integer, got {}", key, n.text);
        refuse("`{}` out of range {}..{}: {}", key, lo, hi, n.text);
    default: refuse("`{}` must be an integer, got {}", key, kind_name(n));
    }
}

// Unsigned passes whole, up to 2^64-1; anything else goes through to_integer with a lower bound of
// 0, which refuses negatives.
std::uint64_t to_u64(const Node& n, std::string_view key) {
    if (n.kind == Node::Kind::Unsigned) return n.unsigned_value;
    return static_cast<std::uint64_t>(to_integer(n, key, 0, std::numeric_limits<std::uint64_t>::max()));
}

std::string to_text(const Node& n, std::string_view key) {
    if (n.kind != Node::Kind::String) refuse("`{}` must be a string, got {}", key, kind_name(n));
    return n.text;
}

bool to_bool(const Node& n, std::string_view key) {
    if (n.kind != Node::Kind::Bool) refuse("`{}` must be true or false, got {}", key, kind_name(n));
    return n.boolean;
}

// An array form must have exactly its positions: missing ones are not filled in, extra ones
// are not ignored.
void expect_positions(const Node& array, std::size_t count, std::string_view record) {
    // For example, a cue written as ["/cue"] is refused rather than read as having no argument.
    if (array.children.size() != count)
        refuse("{} as an array needs exactly {} elements, got {}", record, count, array.children.size());
}

// An array position may hold null, which counts as absent, just like a null member.
const Node* present(const Node& n) { return n.kind == Node::Kind::Null ? nullptr : &n; }

// A cue is either {"address": ..., "argument": ...} or [address, argument]. The address is
// required; the argument is optional and must fit a 32-bit signed integer.
CueConfig to_cue(const Node& n, std::string_view key) {
    CueConfig cue;
    const Node* argument = nullptr;
    if (n.kind == Node::Kind::Object) {
        cue.address = to_text(required(member(n, "address", key), "address", key), "address");
        argument = member(n, "argument", key);
    } else if (n.kind == Node::Kind::Array) {
        expect_positions(n, 2, key);
        cue.address = to_text(required(present(n.children[0]), "address", key), "address");
        argument = present(n.children[1]);
    } else {
        refuse("`{}` must be a cue object, got {}", key, kind_name(n));
    }
    if (argument)
        cue.argument = static_cast<std::int32_t>(to_integer(*argument, "argument", std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
    return cue;
}

// Both forms need kick as a boolean and kickIntensity as a number; unlike a cue's argument,
// neither may be absent.
DrumState to_drums(const Node& n) {
    const Node* kick = nullptr;
    const Node* intensity = nullptr;
    if (n.kind == Node::Kind::Object) {
        kick = member(n, "kick", "drums");
        intensity = member(n, "kickIntensity", "drums");
    } else if (n.kind == Node::Kind::Array) {
        expect_positions(n, 2, "drums");
        kick = present(n.children[0]);
        intensity = present(n.children[1]);
    } else {
        refuse("`drums` must be a drum state object, got {}", kind_name(n));
    }
    DrumState drums;
    drums.kick = to_bool(required(kick, "kick", "drums"), "kick");
    drums.kick_intensity = to_f32(required(intensity, "kickIntensity", "drums"), "kickIntensity");
    return drums;
}

// The fields of a message, by name, whichever form it came in.
struct Fields {
    // Slot i holds the field named by kEnergyKeys[i] or kConfigKeys[i], or nullptr when it is
    // absent or null.
    const Node* values[6] = {};
};

IncomingMessage::Energy to_energy(const Fields& f) {
    static constexpr const char* kRecord = "energy message";
    IncomingMessage::Energy m;
    m.energy = to_f32(required(f.values[0], "energy", kRecord), "energy");
    m.bass = to_f32(required(f.values[1], "bass", kRecord), "bass");
    m.mid = to_f32(required(f.values[2], "mid", kRecord), "mid");
    m.high = to_f32(required(f.values[3], "high", kRecord), "high");
    m.timestamp = to_u64(required(f.values[4], "timestamp", kRecord), "timestamp");
    // drums is the only optional field of an energy message.
    if (f.values[5]) m.drums = to_drums(*f.values[5]);
    return m;
}

IncomingMessage::Config to_config(const Fields& f) {
    IncomingMessage::Config m;
    if (f.values[0]) m.osc_ip = to_text(*f.values[0], "oscIp");
    // Ports outside 0..65535 are refused before the narrowing cast.
    if (f.values[1]) m.osc_port = static_cast<std::uint16_t>(to_integer(*f.values[1], "oscPort", 0, 65535));
    if (f.values[2]) m.cue_still = to_cue(*f.values[2], "cueStill");
    if (f.values[3]) m.cue_low = to_cue(*f.values[3], "cueLow");
    if (f.values[4]) m.cue_mid = to_cue(*f.values[4], "cueMid");
    if (f.values[5]) m.cue_high = to_cue(*f.values[5], "cueHigh");
    return m;
}

constexpr const char* kEnergyKeys[6] = {"energy", "bass", "mid", "high", "timestamp", "drums"};
constexpr const char* kConfigKeys[6] = {"oscIp", "oscPort", "cueStill", "cueLow", "cueMid", "cueHigh"};

enum class Type { Energy, Config };

// Only the two exact lowercase names are accepted.
Type to_type(const Node& n) {
    if (n.kind != Node::Kind::String) refuse("`type` must be a string, got {}", kind_name(n));
    if (n.text == "energy") return Type::Energy;
    if (n.text == "config") return Type::Config;
    refuse("unknown message type \"{}\", expected \"energy\" or \"config\"", n.text);
}

// The object form ignores members whose keys are not listed. The array form is [type, six fields
// in key order], for example ["config", ip, port, still, low, mid, high].
IncomingMessage to_message(const Node& root) {
    Fields fields;
    // Left unset only on paths that throw.
    Type type;
    if (root.kind == Node::Kind::Object) {
        const Node* tag = member(root, "type", "message");
        if (!tag) {
            // A present but null type is told apart from a missing one, since member reports both
            // as nullptr.
            if (std::find(root.keys.begin(), root.keys.end(), "type") != root.keys.end())
                refuse("`type` must be a string, got null");
            refuse("missing field `type`");
        }
        type = to_type(*tag);
        const auto& keys = type == Type::Energy ? kEnergyKeys : kConfigKeys;
        const char* record = type == Type::Energy ? "energy message" : "config message";
        for (int i = 0; i < 6; ++i) fields.values[i] = member(root, keys[i], record);
    } else if (root.kind == Node::Kind::Array) {
        if (root.children.empty()) refuse("an array message needs its type as the first element");
        type = to_type(root.children[0]);
        // The type is read first so the element-count error can name the record.
        expect_positions(root, 7, type == Type::Energy ? "energy message" : "config message");
        for (int i = 0; i < 6; ++i) fields.values[i] = present(root.children[static_cast<std::size_t>(i) + 1]);
    } else {
        refuse("a message must be a JSON object, got {}", kind_name(root));
    }
    if (type == Type::Energy) return IncomingMessage{to_energy(fields)};
    return IncomingMessage{to_config(fields)};
}

} // namespace

// Returns a ParsedMessage with message set on success and error set otherwise. Only Refused is
// caught; any other exception passes to the caller.
ParsedMessage parse_incoming_message(std::string_view text) {
    ParsedMessage out;
    // The reader would skip a byte-order mark; only blanks may surround the value.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
        out.error = "unexpected byte-order mark before the JSON value";
        return out;
    }
    TreeBuilder builder;
    const char* first = text.data();
    // Strict mode makes anything but blanks after the value an error, so two values in one message
    // are refused.
    if (!nlohmann::json::sax_parse(first, first + text.size(), &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true)) {
        // A failure that left no error text falls back to a generic one.
        out.error = builder.error().empty() ? std::string("malformed JSON") : builder.error();
        return out;
    }
    try {
        out.message = to_message(builder.root());
    } catch (const Refused& e) {
        out.error = e.what();
    }
    return out;
}

} // namespace sivra::osc_bridge
