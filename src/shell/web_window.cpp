#include "shell/web_window.hpp"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "shell/bridge_requests.hpp"
#include "shell/host_script.hpp"
#include "shell/operation_gate.hpp"
#include "shell/shell_app.hpp"

namespace sivra::shell {
namespace {

constexpr const char* kLogTarget = "tavrilume_sivra::shell";

// How long a closing window waits for its page to finish the writes it owes (a settings save
// under way, for one): long enough for a store write on a loaded machine, short enough that a
// page that hangs does not keep the window open.
constexpr guint kCloseFlushMs = 2000;
// Body of an async function run in the page; the page installs the global when it has writes
// to finish.
constexpr const char* kCloseFlushScript =
    "const flush = window.__SIVRA_FLUSH_BEFORE_CLOSE__;\n"
    "if (typeof flush === 'function') await flush();\n"
    "return true;";

// Addresses in log lines: bounded, since a dropped file's path can be long.
std::string shown_uri(const std::string& uri) {
    constexpr std::size_t kMax = 200;
    return uri.size() <= kMax ? uri : uri.substr(0, kMax) + "...";
}

WebKitSettings* make_settings(bool developer_tools) {
    WebKitSettings* s = webkit_settings_new();
    webkit_settings_set_enable_javascript(s, TRUE);
    webkit_settings_set_enable_webgl(s, TRUE);
    webkit_settings_set_enable_media_stream(s, TRUE);
    webkit_settings_set_enable_mediasource(s, TRUE);
    webkit_settings_set_enable_webaudio(s, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    webkit_settings_set_enable_developer_extras(s, developer_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    // For diagnosis: the pages' console messages on standard output.
    if (const char* console = std::getenv("SIVRA_WEB_CONSOLE"); console && std::string(console) == "1")
        webkit_settings_set_enable_write_console_messages_to_stdout(s, TRUE);
    // The scene renders to OffscreenCanvas in a worker; WebKit keeps WebGL there behind a flag.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* f = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(f), "AllowWebGLInWorkers") == 0)
            webkit_settings_set_feature_enabled(s, f, TRUE);
    }
    webkit_feature_list_unref(features);
    return s;
}

// A window shows the toolkit's light background, and the web view its white one, from the
// moment it is mapped until the page first draws, for a second or more: on a projector a white
// flash before every show. Both are black instead; the page's own colours cover them once it draws.
void paint_black_until_page_draws(GtkWidget* window, WebKitWebView* view) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #000000; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    const GdkRGBA black{0.0, 0.0, 0.0, 1.0};
    webkit_web_view_set_background_color(view, &black);
}

} // namespace

WebWindow::WebWindow(ShellApp& app, WebKitWebContext* context, const WindowOptions& options, std::uint64_t serial)
    : app_(app), label_(options.label), serial_(serial) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), options.decorations);
    gtk_window_set_keep_above(GTK_WINDOW(window_), options.always_on_top);
    if (options.x && options.y) gtk_window_move(GTK_WINDOW(window_), *options.x, *options.y);

    content_manager_ = webkit_user_content_manager_new();
    const auto& own_origins = app.pages().local_origins;
    const std::vector<std::string> patterns = host_script_patterns(own_origins);
    std::vector<const gchar*> allow;
    for (const auto& p : patterns) allow.push_back(p.c_str());
    allow.push_back(nullptr);
    WebKitUserScript* script = webkit_user_script_new(
        host_script(label_, app.media_base(), own_origins).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
    webkit_user_content_manager_add_script(content_manager_, script);
    webkit_user_script_unref(script);
    g_signal_connect(content_manager_, (std::string("script-message-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(content_manager_, kMessageHandler);

    WebKitSettings* settings = make_settings(options.developer_tools);
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content_manager_, "settings", settings, "website-policies", policies, nullptr));
    g_object_unref(settings);
    g_object_unref(policies);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // A file dragged onto the window would otherwise be opened by the web view in place of the
    // application (or typed into a field); the window takes no drops at all.
    gtk_drag_dest_unset(GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(view_, "size-allocate", G_CALLBACK(on_size_allocate), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

    paint_black_until_page_draws(window_, view_);
    webkit_web_view_load_uri(view_, options.url.c_str());
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

WebWindow::~WebWindow() {
    cancel_close_flush();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(window_);
    }
    if (content_manager_) {
        g_signal_handlers_disconnect_by_data(content_manager_, this);
        g_object_unref(content_manager_);
    }
}

std::string WebWindow::page_url() const {
    const char* uri = view_ && window_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
}

void WebWindow::run_script(const std::string& script) {
    if (!window_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void WebWindow::answer(std::int64_t id, const CommandAnswer& answer) {
    const std::string value = answer.ok ? answer.body : nlohmann::json(answer.body).dump();
    run_script("window.__SIVRA_HOST_RECEIVER__&&window.__SIVRA_HOST_RECEIVER__.answer(" + std::to_string(id) +
               (answer.ok ? ",true," : ",false,") + value + ");");
}

void WebWindow::deliver_event(const std::string& event, const std::string& payload_json) {
    if (!subscriptions_.count(event)) return;
    run_script("window.__SIVRA_HOST_RECEIVER__&&window.__SIVRA_HOST_RECEIVER__.event(" + nlohmann::json(event).dump() +
               "," + payload_json + ");");
}

void WebWindow::request_close() {
    if (window_) gtk_window_close(GTK_WINDOW(window_));
}

void WebWindow::set_fullscreen(bool on) {
    if (!window_) return;
    if (on)
        gtk_window_fullscreen(GTK_WINDOW(window_));
    else
        gtk_window_unfullscreen(GTK_WINDOW(window_));
}

std::pair<int, int> WebWindow::inner_size() const {
    if (!window_) return {0, 0};
    return {gtk_widget_get_allocated_width(GTK_WIDGET(view_)), gtk_widget_get_allocated_height(GTK_WIDGET(view_))};
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    // The close is never prevented, only held back (at most kCloseFlushMs) while the page
    // finishes its writes: the web view runs none of the page's clean-up when it goes.
    switch (w->close_flush_) {
    case CloseFlush::NotAsked:
        w->begin_close_flush();
        return TRUE;
    case CloseFlush::Waiting:
        return TRUE; // a repeated request: the first one closes the window soon
    case CloseFlush::Done:
        break;
    }
    w->app_.window_close_requested(*w);
    return FALSE;
}

void WebWindow::begin_close_flush() {
    close_flush_ = CloseFlush::Waiting;
    // The window goes from the screen at once: the web view then stops drawing the page, whose
    // frames would otherwise hold up its writes on a busy machine, and the user sees the close.
    gtk_widget_hide(window_);
    close_flush_cancel_ = g_cancellable_new();
    close_flush_timer_ = g_timeout_add(kCloseFlushMs, on_close_flush_timeout, this);
    webkit_web_view_call_async_javascript_function(view_, kCloseFlushScript, -1, nullptr, nullptr, nullptr,
                                                   close_flush_cancel_, on_close_flush_done, this);
}

void WebWindow::on_close_flush_done(GObject* view, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    // Cancelled means the window is gone or already closing: `self` may no longer exist.
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool failed = error != nullptr;
    if (error) {
        if (!cancelled) log::warn(kLogTarget, "[Shell] Page flush before closing failed: {}", error->message);
        g_error_free(error);
    }
    if (cancelled) return;
    auto* w = static_cast<WebWindow*>(self);
    if (!failed) log::info(kLogTarget, "[Shell] Page of window '{}' finished its writes; closing", w->label_);
    w->end_close_flush();
}

gboolean WebWindow::on_close_flush_timeout(gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    w->close_flush_timer_ = 0;
    log::warn(kLogTarget, "[Shell] Page of window '{}' did not finish its writes within {} ms; closing", w->label_,
              kCloseFlushMs);
    w->end_close_flush();
    return G_SOURCE_REMOVE;
}

void WebWindow::end_close_flush() {
    if (close_flush_ != CloseFlush::Waiting) return;
    cancel_close_flush();
    close_flush_ = CloseFlush::Done;
    request_close();
}

void WebWindow::cancel_close_flush() {
    if (close_flush_timer_) {
        g_source_remove(close_flush_timer_);
        close_flush_timer_ = 0;
    }
    if (close_flush_cancel_) {
        g_cancellable_cancel(close_flush_cancel_);
        g_object_unref(close_flush_cancel_);
        close_flush_cancel_ = nullptr;
    }
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    w->cancel_close_flush();
    g_signal_handlers_disconnect_by_data(w->view_, w);
    w->window_ = nullptr;
    w->view_ = nullptr;
    w->app_.window_destroyed(*w);
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    w->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

void WebWindow::on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    if (allocation->width == w->last_width_ && allocation->height == w->last_height_) return;
    w->last_width_ = allocation->width;
    w->last_height_ = allocation->height;
    w->app_.emit_to(*w, "host://resize",
                    "{\"width\":" + std::to_string(allocation->width) + ",\"height\":" + std::to_string(allocation->height) + "}");
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* w = static_cast<WebWindow*>(self);
    // A new document: it has no listeners yet, and answers for the old one must not reach it.
    ++w->generation_;
    w->subscriptions_.clear();
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        // Every frame stays on the application's own pages: a foreign page or a local file
        // must never replace the show, nor sit in a frame beside it.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string target = uri ? uri : "";
        if (is_own_page(target, w->app_.pages().local_origins)) return FALSE;
        log::warn(kLogTarget, "[Shell] Window '{}' refused to leave the application for {}", w->label_,
                  shown_uri(target));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // Windows come only from the host's own window operation; links that should leave
        // the application go to the desktop's opener from the host script.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        // What the view cannot show would become a download: nothing is saved behind the
        // performer's back.
        if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

gboolean WebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

void WebWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    if (!w->window_) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string message(text ? text : "");
    g_free(text);
    handle_bridge_request(w->app_, *w, message);
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    log::warn(kLogTarget, "[Shell] Web process of window '{}' ended ({})", w->label_,
              reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
}

} // namespace sivra::shell
