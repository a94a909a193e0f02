/*
 * Registers the NDI commands. Each one wraps a call to the frame server or the sender in a
 * CommandAnswer: JSON text on success, or an error carrying the same text on failure.
 */
#include "ndi/commands.hpp"

#include "ndi/frame_server.hpp"
#include "ndi/ndi_config.hpp"
#include "ndi/ndi_sender.hpp"
#include "ndi/ndi_state.hpp"

namespace sivra::ndi {
namespace {
// Shared by update_ndi_config and init_ndi_sender. The required "config" argument is decoded and
// stored, and the text that update_config returns becomes the answer.
CommandAnswer update_from_args(const CommandContext& c) {
    const NdiConfig config = decode_ndi_config(c.args, "config", c.args.required("config"));
    auto result = update_config(config);
    return result.ok ? CommandAnswer::json(std::move(result.text)) : CommandAnswer::error(std::move(result.text));
}
} // namespace

void register_commands(CommandRegistry& r) {
    using K = CommandKind;
    r.add("get_ndi_status", K::Sync, [](const CommandContext&) { return CommandAnswer::json(get_status()); });
    r.add("update_ndi_config", K::Sync, update_from_args);
    r.add("is_ndi_available", K::Sync, [](const CommandContext&) { return CommandAnswer::boolean(runtime_available()); });
    // Stores the settings only: the sender is made by the frame server and the capture loop.
    r.add("init_ndi_sender", K::Sync, update_from_args);
    // Only starting and stopping the server are registered as Async; every other NDI command is
    // Sync.
    r.add("start_ndi_server", K::Async, [](const CommandContext&) {
        auto answer = start_server();
        return answer.ok ? CommandAnswer::json(std::move(answer.text)) : CommandAnswer::error(std::move(answer.text));
    });
    r.add("stop_ndi_server", K::Async, [](const CommandContext&) {
        stop_server();
        return CommandAnswer::null();
    });
}

} // namespace sivra::ndi
