/*
 * Runs the GTK/WebKitGTK side of the application on the main thread. It builds the web context,
 * registers the URL schemes and starts the optional media server. It then creates the configured
 * windows, runs the setup hook and drives the GTK loop until no live window remains. Windows are
 * kept by label; a destroyed one is parked and freed on a later loop turn. Tasks from any thread
 * reach the UI thread as idle sources, and SIGINT/SIGTERM become the same close request as closing
 * `main`.
 */
#include "shell/shell_app.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <glib-unix.h>
#include <nlohmann/json.hpp>

#include "main/startup.hpp"
#include "platform/log.hpp"
#include "platform/resource_dir.hpp"
#include "platform/worker_guard.hpp"
#include "shell/operation_gate.hpp"
#include "shell/uri_scheme_handlers.hpp"

namespace sivra::shell {
namespace {

constexpr const char* kLogTarget = "tavrilume_sivra::shell";

// The one running shell, for the signal watcher (a plain function pointer).
std::weak_ptr<ShellApp> g_running;

bool env_flag(const char* name) {
    const char* v = std::getenv(name);
    // Only the exact values "1" and "true" turn a flag on; "TRUE", "yes" or an empty value do not.
    return v && (std::string(v) == "1" || std::string(v) == "true");
}

WebKitWebContext* make_web_context(const main::AppContext& context) {
    // Persistent storage (IndexedDB, local storage, caches) survives restarts.
    const std::filesystem::path base = log::default_folder(context.bundle_identifier).parent_path();
    const std::string data_dir = (base / "webview").string();
    const std::string cache_dir = (base / "webview-cache").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    // The data manager has been handed to the context, so this function's own reference is dropped
    // at once.
    g_object_unref(data);
    webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    return web;
}

// Carries a std::function through GLib's gpointer. The idle source owns it, and free_ui_task
// deletes it when the source is removed.
struct UiTask {
    std::function<void()> fn;
};

gboolean run_ui_task(gpointer data) {
    platform::run_guarded("ui-task", [data] { static_cast<UiTask*>(data)->fn(); });
    // Returning G_SOURCE_REMOVE makes each task run exactly once, after which GLib calls
    // free_ui_task.
    return G_SOURCE_REMOVE;
}

void free_ui_task(gpointer data) { delete static_cast<UiTask*>(data); }

} // namespace

PageSource choose_page_source(const main::AppContext& context) {
    PageSource p;
    // With no configured windows the page is index.html; otherwise the first configured window's
    // page is used, whatever its label.
    const std::string page = context.windows.empty() ? "index.html" : context.windows.front().page;
    p.main_url = std::string(kFrontEndScheme) + "://localhost/" + page;
#ifdef SIVRA_USE_DEV_SERVER
    const bool dev_server = true;
#else
    const bool dev_server = env_flag("SIVRA_DEV_SERVER");
#endif
    // Precedence, lowest to highest: the front-end page, the development server URL, then a
    // non-empty SIVRA_PAGE_URL.
    if (dev_server) p.main_url = context.dev_url;
    if (const char* over = std::getenv("SIVRA_PAGE_URL"); over && *over) p.main_url = over;
    p.local_origins.push_back(std::string(kFrontEndScheme) + "://localhost");
    const std::string origin = url_origin(p.main_url);
    if (!origin.empty() && origin != p.local_origins.front()) p.local_origins.push_back(origin);
    return p;
}

ShellApp::ShellApp(main::AppContext context, ShellHooks hooks)
    : context_(std::move(context)), hooks_(std::move(hooks)), pages_(choose_page_source(context_)) {}

ShellApp::~ShellApp() = default;

void ShellApp::post_to_ui(std::function<void()> task) {
    // Always queued, also from the UI thread: a caller holding a lock must not find its task
    // already running inside the call. Idle sources of one priority run in the order queued.
    defer(std::move(task));
}

void ShellApp::defer(std::function<void()> task) {
    // Default priority ranks above GLib's idle priorities, so queued tasks are served before
    // idle-priority sources.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_ui_task, new UiTask{std::move(task)}, free_ui_task);
}

void ShellApp::emit_all(std::string_view event, std::string payload_json) {
    // The event name is copied because the string_view may not outlive the call. The weak self
    // turns a task that runs after the shell is gone into a no-op.
    post_to_ui([self = weak_from_this(), name = std::string(event), payload = std::move(payload_json)] {
        auto app = self.lock();
        if (!app) return;
        for (auto& [label, w] : app->windows_)
            if (w->alive()) w->deliver_event(name, payload);
    });
}

void ShellApp::emit_to(WebWindow& target, const std::string& event, const std::string& payload_json) {
    // Synchronous, unlike emit_all, so it must be called on the UI thread.
    target.deliver_event(event, payload_json);
}

std::vector<std::string> ShellApp::window_labels() {
    std::vector<std::string> labels;
    for (auto& [label, w] : windows_)
        if (w->alive()) labels.push_back(label);
    return labels;
}

bool ShellApp::request_close(const std::string& label) {
    WebWindow* w = window(label);
    if (!w) return false;
    w->request_close();
    return true;
}

WebWindow* ShellApp::window(const std::string& label) {
    auto it = windows_.find(label);
    // A window still in the map but no longer alive reads as absent.
    return it != windows_.end() && it->second->alive() ? it->second.get() : nullptr;
}

WebWindow* ShellApp::window_by_serial(std::uint64_t serial) {
    for (auto& [label, w] : windows_)
        if (w->serial() == serial && w->alive()) return w.get();
    return nullptr;
}

std::optional<std::string> ShellApp::create_window(const WindowOptions& options) {
    // Labels are unique; a duplicate is refused and the existing window stays.
    if (windows_.count(options.label)) return "a window labelled " + options.label + " already exists";
    // Serials start at 1 and only grow, so a later window with a reused label never gets an old
    // serial.
    windows_[options.label] = std::make_unique<WebWindow>(*this, web_context_, options, next_serial_++);
    return std::nullopt;
}

void ShellApp::run_window_event_hooks(const std::string& label, main::WindowEvent event) {
    for (const auto& hook : hooks_.window_events) hook(*this, label, event);
}

void ShellApp::window_close_requested(WebWindow& w) {
    emit_to(w, "host://close-requested", nlohmann::json{{"label", w.label()}}.dump());
    run_window_event_hooks(w.label(), main::WindowEvent::CloseRequested);
}

void ShellApp::window_destroyed(WebWindow& w) {
    const std::string label = w.label();
    auto it = windows_.find(label);
    // The pointer check leaves in place a different window that now holds this label.
    if (it != windows_.end() && it->second.get() == &w) {
        // The window is parked in closed_ rather than freed because this call comes from the
        // window itself, which must outlive it.
        closed_.push_back(std::move(it->second));
        windows_.erase(it);
    }
    run_window_event_hooks(label, main::WindowEvent::Destroyed);
    const std::string payload = nlohmann::json{{"label", label}}.dump();
    for (auto& [other, ow] : windows_)
        if (ow->alive()) ow->deliver_event("host://destroyed", payload);
    // closed_ is emptied on a later loop turn, after the current handling has returned.
    defer([self = weak_from_this()] {
        if (auto app = self.lock()) app->closed_.clear();
    });
    // When no live window remains the GTK loop ends, and run() exits with status 0.
    if (window_labels().empty()) gtk_main_quit();
}

void ShellApp::close_for_signal() {
    // Only the first signal acts; later ones are ignored, so repeated signals do not repeat the
    // close.
    if (signal_seen_) return;
    signal_seen_ = true;
    // If `main` exists, only it is asked to close. Otherwise every window is asked, and with none
    // open the loop ends at once.
    if (window("main")) {
        request_close("main");
        return;
    }
    for (const auto& label : window_labels()) request_close(label);
    if (window_labels().empty()) gtk_main_quit();
}

void ShellApp::run() {
    // Set first so the signal callbacks can reach the shell. This, like shared_from_this below,
    // needs the ShellApp to be owned by a shared_ptr.
    g_running = weak_from_this();
    web_context_ = make_web_context(context_);
    register_uri_schemes(web_context_, context_.assets, platform::resource_dir());
    media_ = std::make_unique<MediaServer>(context_.assets, platform::resource_dir());
    // Without the media server the shell still runs, and media_base() returns an empty string.
    if (!media_->start()) media_.reset();

    // Only a 32×32 RGBA icon (4,096 bytes) is used. The pixbuf borrows the bytes without a free
    // function, so they must stay in context_, which lives as long as the shell.
    if (context_.window_icon_rgba.size() == 32 * 32 * 4) {
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(context_.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32,
                                                   32 * 4, nullptr, nullptr);
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
    }

    for (const auto& config : context_.windows) {
        WindowOptions options;
        options.label = config.label;
        // Only the window labelled main gets the chosen page source; every other window loads its
        // page from the front-end scheme.
        options.url = config.label == "main" ? pages_.main_url : std::string(kFrontEndScheme) + "://localhost/" + config.page;
        options.title = config.title;
        options.width = config.inner_width;
        options.height = config.inner_height;
        options.resizable = config.resizable;
        options.decorations = config.decorations;
        options.developer_tools = config.developer_tools;
        if (auto error = create_window(options)) {
            std::fprintf(stderr, "the application failed to run: window %s: %s\n", options.label.c_str(), error->c_str());
            std::fflush(stderr);
            // _exit skips stdio flushing and atexit handlers, hence the explicit flush; status 101
            // marks a failed start.
            _exit(101);
        }
    }

    if (hooks_.setup) {
        if (auto error = hooks_.setup(context_, shared_from_this())) {
            std::fprintf(stderr, "the application failed to run: error during setup: %s\n", error->c_str());
            std::fflush(stderr);
            _exit(101);
        }
    }

    // Most threads block SIGINT/SIGTERM for the watcher's sigwait, but JavaScriptCore starts
    // threads of its own that do not; a GLib handler catches the signal wherever it lands.
    main::watch_termination_signals([] {
        // The watcher's callback may run off the UI thread, so it only queues the close onto the
        // UI loop.
        if (auto app = g_running.lock()) app->defer([] {
                if (auto a = g_running.lock()) a->close_for_signal();
            });
    });
    for (int sig : {SIGINT, SIGTERM}) {
        // GLib dispatches this on the main context, so close_for_signal can be called directly.
        // G_SOURCE_CONTINUE keeps the handler installed for later signals.
        g_unix_signal_add(sig, [](gpointer) -> gboolean {
            if (auto a = g_running.lock()) a->close_for_signal();
            return G_SOURCE_CONTINUE;
        }, nullptr);
    }

    // Blocks until gtk_main_quit, which is called when the last window is destroyed or a signal
    // finds no window open.
    gtk_main();
    log::debug(kLogTarget, "[Shell] Event loop ended");
    std::fflush(stdout);
    std::fflush(stderr);
    // Workers are detached and end with the process; nothing else is torn down.
    _exit(0);
}

} // namespace sivra::shell
