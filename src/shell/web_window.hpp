#pragma once
// One labelled application window: a GTK toplevel holding a WebKit web view with the host
// bridge injected into the application's own page. The view never leaves that page and takes
// no drops. Lives on the UI thread only.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "main/command.hpp"

namespace sivra::shell {

class ShellApp;

struct WindowOptions {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    bool resizable = true;
    bool decorations = true;
    bool always_on_top = false;
    std::optional<int> x, y;
    bool developer_tools = false;
};

class WebWindow {
public:
    WebWindow(ShellApp& app, WebKitWebContext* context, const WindowOptions& options, std::uint64_t serial);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return label_; }
    std::uint64_t serial() const { return serial_; }
    // Counts the documents this window has shown; answers meant for an earlier document
    // are dropped.
    std::uint64_t generation() const { return generation_; }
    bool alive() const { return window_ != nullptr; }

    std::string page_url() const;
    void answer(std::int64_t id, const CommandAnswer& answer);
    // Delivers the event if the page listens for it. `payload_json` must be valid JSON.
    void deliver_event(const std::string& event, const std::string& payload_json);
    void subscribe(const std::string& event) { subscriptions_.insert(event); }
    void unsubscribe(const std::string& event) { subscriptions_.erase(event); }

    void request_close();
    bool is_fullscreen() const { return fullscreen_; }
    void set_fullscreen(bool on);
    std::pair<int, int> inner_size() const;

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_close_flush_done(GObject* view, GAsyncResult* result, gpointer self);
    static gboolean on_close_flush_timeout(gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

    void run_script(const std::string& script);
    // The page's pending writes get a bounded moment before the window goes.
    void begin_close_flush();
    void end_close_flush();
    void cancel_close_flush();

    ShellApp& app_;
    std::string label_;
    std::uint64_t serial_;
    std::uint64_t generation_ = 0;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_manager_ = nullptr;
    std::set<std::string> subscriptions_;
    enum class CloseFlush { NotAsked, Waiting, Done };
    CloseFlush close_flush_ = CloseFlush::NotAsked;
    GCancellable* close_flush_cancel_ = nullptr;
    guint close_flush_timer_ = 0;
    bool fullscreen_ = false;
    int last_width_ = -1, last_height_ = -1;
};

} // namespace sivra::shell
