/*
 * Reads a config message without building a JSON tree. A SAX reader keeps only the top-level
 * members type, name, width, height and frameRate, each with its kind and value.
 * parse_config_message() requires an object whose type is the string "config" and turns each field
 * into an optional change, flagging rejected names and a zero rate. apply() then copies the
 * changes that are present into an NdiConfig.
 */
#include "ndi/config_message.hpp"

#include <nlohmann/json.hpp>

namespace sivra::ndi {
namespace {

// The top-level members the message can use, as they were last given (a repeated key
// counts with its last value, as a tree parser would have it).
struct TopLevel {
    // Other marks a value of the wrong type: the field counts as given, but it is not used.
    enum class Kind { Other, String, Unsigned };
    struct Value {
        Kind kind = Kind::Other;
        std::string text;
        std::uint64_t number = 0;
    };
    bool is_object = false;
    std::optional<Value> type, name, width, height, frameRate;
};

class TopLevelReader {
public:
    explicit TopLevelReader(TopLevel& out) : out_(out) {}

    bool null() { return scalar({}); }
    bool boolean(bool) { return scalar({}); }
    // This makes a negative width, height or frame rate count as the wrong type, so it is ignored.
    bool number_integer(std::int64_t) { return scalar({}); } // only called for negative values
    bool number_unsigned(std::uint64_t v) { return scalar({TopLevel::Kind::Unsigned, {}, v}); }
    bool number_float(double, const std::string&) { return scalar({}); }
    bool string(std::string& v) {
        // A string is kept only when it is the value of a recognised key directly inside the
        // top-level object.
        if (depth_ != 1 || !current_) return true;
        *current_ = TopLevel::Value{TopLevel::Kind::String, std::move(v), 0};
        current_ = nullptr;
        return true;
    }
    bool binary(nlohmann::json::binary_t&) { return scalar({}); }
    bool start_object(std::size_t) {
        if (depth_ == 0) out_.is_object = true;
        return open();
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return close(); }
    bool key(std::string& k) {
        // Only keys directly inside the top-level object are matched; an unknown key sets current_
        // to null, so its value is skipped.
        if (depth_ != 1) return true;
        current_ = k == "type"        ? &out_.type
                   : k == "name"      ? &out_.name
                   : k == "width"     ? &out_.width
                   : k == "height"    ? &out_.height
                   : k == "frameRate" ? &out_.frameRate
                                      : nullptr;
        return true;
    }
    // Returning false stops the parse and makes sax_parse return false, so malformed JSON yields
    // no changes at all.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool scalar(TopLevel::Value v) {
        if (depth_ != 1 || !current_) return true;
        *current_ = std::move(v);
        current_ = nullptr;
        return true;
    }
    bool open() {
        if (depth_ == 1 && current_) {
            *current_ = TopLevel::Value{}; // a container where a field was expected: the wrong type
            current_ = nullptr;
        }
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    TopLevel& out_;
    std::size_t depth_ = 0;
    std::optional<TopLevel::Value>* current_ = nullptr;
};

// Keeps only the low 32 bits: 4294967297 becomes 1.
std::optional<std::uint32_t> low_bits(const std::optional<TopLevel::Value>& v) {
    if (!v || v->kind != TopLevel::Kind::Unsigned) return std::nullopt;
    return static_cast<std::uint32_t>(v->number);
}

// An empty name, or one made only of ASCII whitespace, counts as blank.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

} // namespace

std::optional<ConfigChanges> parse_config_message(std::string_view text) {
    TopLevel top;
    TopLevelReader reader(top);
    // The final true asks for strict parsing, so content after the JSON value makes the parse
    // fail.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, true))
        return std::nullopt;
    if (!top.is_object || !top.type || top.type->kind != TopLevel::Kind::String || top.type->text != "config")
        return std::nullopt;
    ConfigChanges c;
    if (top.name && top.name->kind == TopLevel::Kind::String) {
        // The byte length is checked before blankness, so an oversized name made only of spaces is
        // reported as oversized.
        if (top.name->text.size() > kMaxSourceNameBytes)
            c.oversized_name = top.name->text.size();
        else if (blank(top.name->text))
            c.blank_name = true;
        else
            c.name = std::move(top.name->text);
    }
    c.width = low_bits(top.width);
    c.height = low_bits(top.height);
    c.frameRate = low_bits(top.frameRate);
    // A zero rate is flagged instead of applied. 4294967296 truncates to 0 and is flagged the same
    // way.
    if (c.frameRate == 0u) {
        c.frameRate.reset();
        c.zero_frame_rate = true;
    }
    return c;
}

// Only fields that are present are copied. Blank or oversized names and a zero rate were left
// empty, so the config keeps its old values for them.
void apply(const ConfigChanges& c, NdiConfig& config) {
    if (c.name) config.name = *c.name;
    if (c.width) config.width = *c.width;
    if (c.height) config.height = *c.height;
    if (c.frameRate) config.frameRate = *c.frameRate;
}

} // namespace sivra::ndi
