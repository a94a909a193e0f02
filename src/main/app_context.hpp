#pragma once
// The fixed configuration handed to the shell at start-up: identity, the configured
// window, the capability set, the shell's open pattern and the embedded front end. Built
// once on the context thread; read-only afterwards.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sivra::main {

struct WindowConfig {
    std::string label;
    std::string page; // path in the embedded front end
    std::string title;
    int inner_width = 0;
    int inner_height = 0;
    bool resizable = true;
    bool decorations = true;
    bool file_drop = true;
    bool developer_tools = false;
};

struct Capability {
    std::set<std::string> windows;     // labels the grant applies to
    std::set<std::string> operations;  // "area:operation"
    bool allows(const std::string& window_label, const std::string& area_operation) const {
        return windows.count(window_label) != 0 && operations.count(area_operation) != 0;
    }
};

// One file of the embedded front end, stored Brotli-compressed.
struct EmbeddedAsset {
    std::string_view path; // URL path with its leading "/", e.g. "/index.html"
    const unsigned char* data;
    std::size_t size;          // compressed
    std::size_t original_size; // after decompression
};

// URL path -> compressed file. The entries are sorted by path.
struct AssetMap {
    const EmbeddedAsset* entries = nullptr;
    std::size_t count = 0;
    const EmbeddedAsset* find(std::string_view path) const;
    std::span<const EmbeddedAsset> all() const { return {entries, count}; }
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string bundle_identifier;
    std::string package_name;
    std::string authors;
    std::string description;
    std::string short_name;
    std::vector<WindowConfig> windows;
    std::string dev_url;          // development: the loopback dev server
    std::string shell_open_pattern;
    Capability capability;
    std::vector<std::string> icons;
    AssetMap assets;
    std::span<const unsigned char> window_icon_rgba; // 32 x 32 RGBA, 4,096 bytes; empty when none
};

inline constexpr const char* kProductName = "SIVRA by Tavrilume";
inline constexpr const char* kVersion = "0.1.5";
inline constexpr const char* kBundleIdentifier = "com.tavrilume.sivra";
inline constexpr const char* kShellOpenPattern =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://.+)|(x-apple\.systempreferences:.+))$)";

// The embedded front end and the default window icon, generated at build time and linked
// into the application. Executables built without them (the headless host, most tests) get
// an empty map and no icon.
AssetMap embedded_asset_map();
std::span<const unsigned char> embedded_window_icon();

AppContext build_generated_context();
AppContext run_context_creation();

} // namespace sivra::main
