/*
 * Builds the fixed start-up configuration from constants and finds embedded front-end files by
 * path with a binary search.
 */
#include "main/app_context.hpp"

#include <algorithm>

namespace sivra::main {

const EmbeddedAsset* AssetMap::find(std::string_view path) const {
    // With count 0, end equals entries and every lookup yields nullptr.
    const EmbeddedAsset* end = entries + count;
    // lower_bound needs the entries sorted by path: with /a.js and /index.html, a search for
    // /index.html finds it, while /b lands on /index.html, fails the equality test and yields
    // nullptr.
    const EmbeddedAsset* it =
        std::lower_bound(entries, end, path, [](const EmbeddedAsset& e, std::string_view p) { return e.path < p; });
    return it != end && it->path == path ? it : nullptr;
}

// Overridden by the generated tables of the executables that embed them.
[[gnu::weak]] AssetMap embedded_asset_map() { return {}; }
[[gnu::weak]] std::span<const unsigned char> embedded_window_icon() { return {}; }

AppContext build_generated_context() {
    AppContext c;
    c.product_name = kProductName;
    c.version = kVersion;
    c.bundle_identifier = kBundleIdentifier;
    c.package_name = kProductName;
    c.authors = "Tavrilume";
    c.description = "Tavrilume-Sivra - Audio-Driven Visuals";
    c.short_name = "tavrilume-sivra";
    WindowConfig main_window;
    main_window.label = "main";
    main_window.page = "index.html";
    main_window.title = kProductName;
    main_window.inner_width = 1920;
    main_window.inner_height = 1080;
#ifdef SIVRA_DEVELOPMENT_BUILD
    // Developer tools are on only in development builds.
    main_window.developer_tools = true;
#endif
    c.windows.push_back(main_window);
    c.dev_url = "http://localhost:3000/";
    c.shell_open_pattern = kShellOpenPattern;
    // The grant covers hud as well as main, although only main is configured here.
    c.capability.windows = {"main", "hud"};
    // The host operations a page of these windows may call. The program's own commands
    // are open to every page and are not listed here.
    c.capability.operations = {
        "app:version", "app:name", "app:identifier",
        "event:emit", "event:emit_to", "event:listen", "event:unlisten",
        "path:resolve_directory", "path:join", "path:basename", "path:dirname",
        "resources:close",
        "webview:create_webview_window", "webview:get_all_webviews",
        "window:close", "window:is_fullscreen", "window:set_fullscreen", "window:inner_size",
        "window:title", "window:set_title",
        "shell:open",
    };
    c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png"};
    // Whichever table is linked decides these two values; the weak defaults give an empty map and
    // an empty icon.
    c.assets = embedded_asset_map();
    c.window_icon_rgba = embedded_window_icon();
    return c;
}

// Only forwards to the generated builder.
AppContext run_context_creation() { return build_generated_context(); }

} // namespace sivra::main
