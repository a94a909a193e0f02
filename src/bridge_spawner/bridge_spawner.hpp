#pragma once
// The two companion processes run under Node.js: the CDJ bridge (started at start-up and
// on request) and the NDI bridge (a development aid, on request only). One slot per kind.
#include <filesystem>
#include <optional>
#include <string>

#include "bridge_spawner/child_process.hpp"
#include "platform/guarded_slot.hpp"

namespace sivra::bridge_spawner {

inline constexpr const char* kLogTarget = "tavrilume_sivra::bridge_spawner";

struct Outcome {
    bool ok;
    std::string text; // success text or error text
};

struct FoundBridge {
    std::filesystem::path path;
    bool packaged;
};

GuardedSlot<std::optional<ChildProcess>>& CDJ_BRIDGE_PROCESS();
GuardedSlot<std::optional<ChildProcess>>& NDI_BRIDGE_PROCESS();

Outcome spawn_cdj_bridge();
Outcome spawn_ndi_bridge();
Outcome kill_cdj_bridge();
Outcome kill_ndi_bridge();
bool is_cdj_bridge_spawned();
bool is_ndi_bridge_spawned();
void kill_all_bridges();

std::optional<FoundBridge> find_bridge(const std::string& base_name);
std::optional<std::filesystem::path> find_node();
std::optional<std::filesystem::path> find_project_root();

// The packaged scripts folder: <prefix>/share/tavrilume-sivra/bridges for <prefix>/bin/<exe>.
std::optional<std::filesystem::path> packaged_bridges_dir();

} // namespace sivra::bridge_spawner
