#include "main/dispatcher.hpp"

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "main/command_table.hpp"
#include "platform/async_runtime.hpp"
#include "platform/log.hpp"

namespace sivra::main {
namespace {

// The arguments are moved, never copied: copying a JSON value recurses once per level, and
// a request nested some 100,000 levels deep would overflow the thread's stack.
CommandAnswer run(const CommandEntry& entry, const std::string& name, nlohmann::json&& raw_args,
                  const AppHandlePtr& app, const std::string& label) {
    try {
        CommandArgs args(name, std::move(raw_args));
        CommandContext ctx{args, app, label};
        return entry.body(ctx);
    } catch (const ArgumentError& e) {
        return CommandAnswer::error(e.what());
    } catch (const std::exception& e) {
        // A command that throws has failed; the caller still gets exactly one answer.
        log::error("tavrilume_sivra", "Command '{}' failed: {}", name, e.what());
        return CommandAnswer::error(fmt::format("command {} failed: {}", name, e.what()));
    }
}

} // namespace

const CommandRegistry& command_registry() {
    static const CommandRegistry registry = [] {
        CommandRegistry r;
        register_all_commands(r);
        return r;
    }();
    return registry;
}

std::string command_not_found(const std::string& name) { return fmt::format("command {} not found", name); }

bool invoke_handler(const CommandRegistry& registry, const AppHandlePtr& app, CommandCall call) {
    const CommandEntry* entry = registry.find(call.name);
    if (!entry) return false;
    if (entry->kind == CommandKind::Sync) {
        call.reply(run(*entry, call.name, std::move(call.args), app, call.window_label));
        return true;
    }
    boost::asio::post(runtime(), [entry, app, call = std::move(call)]() mutable {
        call.reply(run(*entry, call.name, std::move(call.args), app, call.window_label));
    });
    return true;
}

bool invoke_handler(const AppHandlePtr& app, CommandCall call) {
    return invoke_handler(command_registry(), app, std::move(call));
}

} // namespace sivra::main
