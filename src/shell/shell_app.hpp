#pragma once
// The application shell on GTK 3 + WebKitGTK: the GTK main loop on the main thread is the UI
// thread; it owns the labelled windows, serves the sivra:// and asset:// URL schemes, and
// carries commands, host operations and events between the pages and the core.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <webkit2/webkit2.h>

#include "main/app_context.hpp"
#include "main/dispatcher.hpp"
#include "main/lifecycle.hpp"
#include "shell/media_server.hpp"
#include "shell/web_window.hpp"

namespace sivra::shell {

// What the program registers with the shell before it runs.
struct ShellHooks {
    bool shell_open = false; // the shell's open operation (links, settings panes)
    std::function<bool(const AppHandlePtr&, main::CommandCall)> invoke;
    std::function<std::optional<std::string>(const main::AppContext&, const AppHandlePtr&)> setup;
    std::vector<std::function<void(AppHandle&, const std::string&, main::WindowEvent)>> window_events;
};

// Where the page of the window `main` comes from.
struct PageSource {
    std::string main_url;                   // URL loaded into `main`
    std::vector<std::string> local_origins; // origins whose pages may use host operations
};

// sivra://localhost/<page>, or the development server, or an explicit override
// (SIVRA_PAGE_URL); SIVRA_DEV_SERVER=1 selects the development server.
PageSource choose_page_source(const main::AppContext& context);

class ShellApp : public AppHandle, public std::enable_shared_from_this<ShellApp> {
public:
    ShellApp(main::AppContext context, ShellHooks hooks);
    ~ShellApp() override;

    // Creates the configured windows, runs the setup hook and the GTK loop. Ends the process:
    // exit status 0 after the last window has closed, 101 when start-up fails.
    [[noreturn]] void run();

    // AppHandle
    void emit_all(std::string_view event, std::string payload_json) override;
    void post_to_ui(std::function<void()> task) override;
    std::vector<std::string> window_labels() override;
    bool request_close(const std::string& label) override;

    // Queues `task` for a later turn of the UI loop, even when called on the UI thread.
    void defer(std::function<void()> task);

    // UI thread only from here on.
    const main::AppContext& context() const { return context_; }
    const ShellHooks& hooks() const { return hooks_; }
    const PageSource& pages() const { return pages_; }
    std::string media_base() const { return media_ ? media_->base_url() : std::string(); }
    WebWindow* window(const std::string& label);
    WebWindow* window_by_serial(std::uint64_t serial);

    // Returns the error text when the window cannot be made.
    std::optional<std::string> create_window(const WindowOptions& options);
    void emit_to(WebWindow& target, const std::string& event, const std::string& payload_json);

    // Called by the windows.
    void window_close_requested(WebWindow& window);
    void window_destroyed(WebWindow& window);

    // SIGINT / SIGTERM: the same steps as closing `main`.
    void close_for_signal();

private:
    void run_window_event_hooks(const std::string& label, main::WindowEvent event);

    main::AppContext context_;
    ShellHooks hooks_;
    PageSource pages_;
    WebKitWebContext* web_context_ = nullptr;
    std::unique_ptr<MediaServer> media_;
    std::map<std::string, std::unique_ptr<WebWindow>> windows_;
    std::vector<std::unique_ptr<WebWindow>> closed_; // freed once their signals are done
    std::uint64_t next_serial_ = 1;
    bool signal_seen_ = false;
};

} // namespace sivra::shell
