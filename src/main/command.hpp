#pragma once
// The pieces every command is made of: its decoded arguments, its answer, and the
// registry that the dispatcher looks names up in.
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/app_handle.hpp"

namespace sivra {

// The answer of one call: a JSON text on success, a plain English text on failure.
struct CommandAnswer {
    bool ok = true;
    std::string body; // JSON value when ok, error text otherwise

    static CommandAnswer null() { return {true, "null"}; }
    static CommandAnswer json(std::string json_text) { return {true, std::move(json_text)}; }
    static CommandAnswer boolean(bool v) { return {true, v ? "true" : "false"}; }
    static CommandAnswer string(std::string_view text); // JSON-quotes text
    static CommandAnswer error(std::string text) { return {false, std::move(text)}; }
};

// Thrown by argument decoding; the dispatcher turns it into the call's error answer.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments of one call, decoded key by key with explicit kind and range checks.
class CommandArgs {
public:
    CommandArgs(std::string command, nlohmann::json object);

    const std::string& command() const { return command_; }

    std::string text(std::string_view key) const;
    float f32(std::string_view key) const;
    std::uint32_t u32(std::string_view key) const;
    std::vector<std::uint8_t> bytes(std::string_view key) const;

    // The raw value of a key, or nullptr when the key is absent. For records that a
    // module decodes itself; report its faults with invalid().
    const nlohmann::json* raw(std::string_view key) const;

    [[noreturn]] void missing(std::string_view key) const;
    [[noreturn]] void invalid(std::string_view key, std::string_view message) const;

    // Requires a present, non-null value.
    const nlohmann::json& required(std::string_view key) const;

private:
    std::string command_;
    nlohmann::json object_;
};

// Helpers for modules that decode records: each throws ArgumentError through `args`.
std::uint32_t decode_u32(const CommandArgs& args, std::string_view key, const nlohmann::json& v);
float decode_f32(const CommandArgs& args, std::string_view key, const nlohmann::json& v);
std::string decode_text(const CommandArgs& args, std::string_view key, const nlohmann::json& v);

struct CommandContext {
    const CommandArgs& args;
    AppHandlePtr app;
    std::string window_label;
};

enum class CommandKind { Sync, Async };

using CommandBody = std::function<CommandAnswer(const CommandContext&)>;

struct CommandEntry {
    CommandKind kind;
    CommandBody body;
};

// Name -> command. Filled once at start-up; read-only afterwards.
class CommandRegistry {
public:
    void add(std::string name, CommandKind kind, CommandBody body);
    const CommandEntry* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, CommandEntry, std::less<>> entries_;
};

} // namespace sivra
