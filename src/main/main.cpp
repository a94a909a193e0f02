// tavrilume-sivra: the application. Registers the shell's open handling, the command
// handler, the setup hook and the window-event hook; builds the application context on its
// own thread with an 8 MiB stack; then runs the GTK event loop on this thread, the UI thread.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "main/dispatcher.hpp"
#include "main/lifecycle.hpp"
#include "main/startup.hpp"
#include "platform/log.hpp"
#include "shell/emoji_font.hpp"
#include "shell/media_audio_sink.hpp"
#include "shell/shell_app.hpp"

int main(int argc, char** argv) {
    using namespace sivra;
    // Before any thread starts: it writes the environment the web processes inherit.
    shell::keep_media_off_sound_server();
    main::prepare_process();

    shell::ShellHooks hooks;
    hooks.shell_open = true;
    hooks.invoke = [](const AppHandlePtr& app, main::CommandCall call) {
        return main::invoke_handler(app, std::move(call));
    };
    hooks.window_events.push_back(main::on_window_event);

    main::AppContext context = main::build_context_on_context_thread();

    // Before GTK first lays out text: Pango takes fontconfig's configuration as it is then.
    std::optional<std::string> no_emoji =
        shell::add_app_font(shell::embedded_emoji_font(), shell::font_cache_folder(context.bundle_identifier));
    hooks.setup = [no_emoji](const main::AppContext& ready, const AppHandlePtr& app) {
        auto error = main::setup(ready, app);
        // Said once the log exists; the menus then show empty boxes for emoji.
        if (!error && no_emoji)
            log::warn("tavrilume_sivra::shell", "[Startup] Native menus draw no colour emoji: {}", *no_emoji);
        return error;
    };

    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "the application failed to run: cannot open the display\n");
        return 101;
    }
    auto app = std::make_shared<shell::ShellApp>(std::move(context), std::move(hooks));
    app->run();
}
