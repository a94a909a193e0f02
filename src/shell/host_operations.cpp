/*
 * Dispatches the host operations a page asks for, keyed by an "area:operation" name, and turns
 * each into a CommandAnswer. OpArgs reads typed values from the request's JSON arguments and
 * throws std::invalid_argument for missing or mistyped keys. run_host_operation catches that
 * exception, so argument problems reach the page as error answers. Window operations act on the
 * caller unless a label names another window. Window creation answers at once, and its outcome
 * arrives later as an event.
 */
#include "shell/host_operations.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <glib.h>

#include "platform/resource_dir.hpp"
#include "shell/shell_app.hpp"
#include "shell/shell_open.hpp"

namespace sivra::shell {
namespace {

// Holds a reference to the JSON arguments, so it must not outlive them; an absent key and a JSON
// null are treated alike.
class OpArgs {
public:
    OpArgs(std::string_view name, const nlohmann::json& args) : name_(name), args_(args) {}

    // A missing key fails only when required is true and otherwise yields nullopt, so callers may
    // dereference the result directly only for required keys.
    std::optional<std::string> text(const char* key, bool required) const {
        const auto* v = find(key);
        if (!v) {
            if (required) fail(fmt::format("missing required key {}", key));
            return std::nullopt;
        }
        if (!v->is_string()) fail(fmt::format("{} must be a string", key));
        return v->get<std::string>();
    }
    std::optional<bool> flag(const char* key) const {
        const auto* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_boolean()) fail(fmt::format("{} must be a boolean", key));
        return v->get<bool>();
    }
    // The bounds are checked on the double, and the negated test rejects any value not within
    // them. Fractions are then truncated toward zero, so 3.7 with bounds 1..16384 becomes 3.
    std::optional<int> number(const char* key, int min, int max) const {
        const auto* v = find(key);
        if (!v) return std::nullopt;
        if (!v->is_number()) fail(fmt::format("{} must be a number", key));
        const double d = v->get<double>();
        if (!(d >= min && d <= max)) fail(fmt::format("{} must be between {} and {}", key, min, max));
        return static_cast<int>(d);
    }
    [[noreturn]] void fail(const std::string& why) const {
        throw std::invalid_argument(fmt::format("invalid args for {}: {}", name_, why));
    }

private:
    const nlohmann::json* find(const char* key) const {
        auto it = args_.find(key);
        return it == args_.end() || it->is_null() ? nullptr : &*it;
    }
    std::string name_;
    const nlohmann::json& args_;
};

// With no label the caller is the target; an unknown label throws, which run_host_operation turns
// into an error answer.
WebWindow& target_window(ShellApp& app, WebWindow& caller, const OpArgs& args) {
    auto label = args.text("label", false);
    if (!label) return caller;
    WebWindow* w = app.window(*label);
    if (!w) throw std::invalid_argument(fmt::format("window {} not found", *label));
    return *w;
}

std::string resolve_url(const std::string& base, const std::string& url) {
    GError* error = nullptr;
    gchar* resolved = g_uri_resolve_relative(base.empty() ? nullptr : base.c_str(), url.c_str(), G_URI_FLAGS_NONE, &error);
    if (!resolved) {
        std::string why = error ? error->message : "invalid URL";
        if (error) g_error_free(error);
        throw std::invalid_argument("invalid url " + url + ": " + why);
    }
    std::string out = resolved;
    g_free(resolved);
    return out;
}

CommandAnswer create_webview_window(ShellApp& app, WebWindow& caller, const OpArgs& args) {
    WindowOptions options;
    options.label = *args.text("label", true);
    if (!valid_window_label(options.label)) args.fail("label may hold only letters, digits and -/:_");
    // A relative url resolves against the calling page, and a missing url defaults to index.html
    // there.
    options.url = resolve_url(caller.page_url(), args.text("url", false).value_or("index.html"));
    options.title = args.text("title", false).value_or(options.label);
    options.width = args.number("width", 1, 16384).value_or(800);
    options.height = args.number("height", 1, 16384).value_or(600);
    options.always_on_top = args.flag("alwaysOnTop").value_or(false);
    options.decorations = args.flag("decorations").value_or(true);
    options.resizable = args.flag("resizable").value_or(true);
    options.x = args.number("x", -65535, 65535);
    options.y = args.number("y", -65535, 65535);
    // Developer tools follow the first configured window's setting and stay off when no windows
    // are configured.
    options.developer_tools = !app.context().windows.empty() && app.context().windows.front().developer_tools;

    // The answer goes first; the outcome follows as an event to the creating window.
    const std::uint64_t serial = caller.serial();
    // The weak pointer lets the deferred job do nothing if the app has been destroyed by then.
    std::weak_ptr<ShellApp> weak = app.weak_from_this();
    app.defer([weak, serial, options] {
        auto shell = weak.lock();
        if (!shell) return;
        auto error = shell->create_window(options);
        WebWindow* creator = shell->window_by_serial(serial);
        // If the creating window closed in the meantime, the outcome is dropped without an event.
        if (!creator) return;
        nlohmann::json payload = {{"label", options.label}};
        if (error) {
            payload["error"] = *error;
            shell->emit_to(*creator, "host://error", payload.dump());
        } else {
            shell->emit_to(*creator, "host://created", payload.dump());
        }
    });
    return CommandAnswer::null();
}

} // namespace

// An empty label is rejected, and the check is ASCII-only, so any byte outside the listed
// characters fails.
bool valid_window_label(std::string_view label) {
    if (label.empty()) return false;
    for (char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

CommandAnswer run_host_operation(ShellApp& app, WebWindow& caller, std::string_view area, std::string_view operation,
                                 const nlohmann::json& raw_args) {
    // E.g. area "window" with operation "close" gives "window:close".
    const std::string name = fmt::format("{}:{}", area, operation);
    const OpArgs args(name, raw_args);
    // Only std::invalid_argument is caught here, and other exceptions propagate to the caller.
    try {
        if (name == "app:version") return CommandAnswer::string(app.context().version);
        if (name == "app:name") return CommandAnswer::string(app.context().product_name);
        if (name == "app:identifier") return CommandAnswer::string(app.context().bundle_identifier);
        if (name == "path:resolve_directory") {
            const std::string directory = *args.text("directory", true);
            if (directory != "resource") args.fail("only the directory \"resource\" is known");
            const std::filesystem::path rel = args.text("path", false).value_or("");
            if (rel.is_absolute()) args.fail("path must be relative");
            const std::filesystem::path base = platform::resource_dir();
            // An empty path answers the resource directory itself; otherwise the join is
            // normalized lexically, so "img/../a.png" becomes the resource directory plus "a.png".
            return CommandAnswer::string(rel.empty() ? base.string() : (base / rel).lexically_normal().string());
        }
        if (name == "webview:create_webview_window") return create_webview_window(app, caller, args);
        if (name == "window:close") {
            target_window(app, caller, args).request_close();
            return CommandAnswer::null();
        }
        if (name == "window:is_fullscreen") return CommandAnswer::boolean(target_window(app, caller, args).is_fullscreen());
        if (name == "window:set_fullscreen") {
            const auto on = args.flag("fullscreen");
            // flag() returns nullopt for a missing key, so the requirement is enforced here.
            if (!on) args.fail("missing required key fullscreen");
            target_window(app, caller, args).set_fullscreen(*on);
            return CommandAnswer::null();
        }
        if (name == "window:inner_size") {
            auto [w, h] = target_window(app, caller, args).inner_size();
            // The doubled braces are fmt escapes and produce text like {"width":800,"height":600}.
            return CommandAnswer::json(fmt::format("{{\"width\":{},\"height\":{}}}", w, h));
        }
        if (name == "shell:open") {
            // Refused when the host hooks do not provide shell open; otherwise shell_open gets the
            // context's pattern and the path and returns an error text when it fails.
            if (!app.hooks().shell_open) return CommandAnswer::error("shell open is not available");
            if (auto error = shell_open(app.context().shell_open_pattern, *args.text("path", true)))
                return CommandAnswer::error(*error);
            return CommandAnswer::null();
        }
    } catch (const std::invalid_argument& e) {
        return CommandAnswer::error(e.what());
    }
    // Reached for any name that matched none of the cases above.
    return CommandAnswer::error(fmt::format("operation {} is not supported by this host", name));
}

} // namespace sivra::shell
