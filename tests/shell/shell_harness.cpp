// The shell with a few test commands, for the end-to-end test of what the program's own
// commands do not exercise yet: answers of async commands coming back from the runtime,
// failures inside commands, and events emitted from worker threads. Its embedded front end
// is the test fixture folder (with a video page).
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "main/dispatcher.hpp"
#include "main/startup.hpp"
#include "shell/shell_app.hpp"

using namespace sivra;

namespace {

std::thread::id g_ui_thread;

CommandRegistry& test_commands() {
    static CommandRegistry r = [] {
        CommandRegistry reg;
        reg.add("async_echo", CommandKind::Async, [](const CommandContext& c) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.args.u32("delayMs")));
            return CommandAnswer::json(c.args.required("value").dump());
        });
        reg.add("async_fail", CommandKind::Async,
                [](const CommandContext&) -> CommandAnswer { throw std::runtime_error("boom"); });
        reg.add("runs_on_ui_thread", CommandKind::Sync,
                [](const CommandContext&) { return CommandAnswer::boolean(std::this_thread::get_id() == g_ui_thread); });
        reg.add("async_runs_on_ui_thread", CommandKind::Async,
                [](const CommandContext&) { return CommandAnswer::boolean(std::this_thread::get_id() == g_ui_thread); });
        reg.add("emit_from_thread", CommandKind::Sync, [](const CommandContext& c) {
            const std::uint32_t count = c.args.u32("count");
            std::thread([app = c.app, count] {
                for (std::uint32_t i = 0; i < count; ++i) app->emit_all("worker-tick", fmt::format("{{\"i\":{},\"x\":1.0}}", i));
            }).detach();
            return CommandAnswer::null();
        });
        return reg;
    }();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    main::prepare_process();
    g_ui_thread = std::this_thread::get_id();
    shell::ShellHooks hooks;
    hooks.invoke = [](const AppHandlePtr& app, main::CommandCall call) {
        return main::invoke_handler(test_commands(), app, std::move(call));
    };
    main::AppContext context = main::build_generated_context();
    if (!gtk_init_check(&argc, &argv)) return 101;
    auto app = std::make_shared<shell::ShellApp>(std::move(context), std::move(hooks));
    app->run();
}
