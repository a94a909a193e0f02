/*
 * Finds, starts, stops and reports on the two Node.js bridge scripts, one child process per kind,
 * each held in its own process-wide slot. Every change to a slot runs inside its with callback, so
 * the check for a live child, the spawn and the storing of the new child happen in one call. A
 * slot that with reports as unusable yields kPoisonedLock. Lookup prefers a packaged .cjs under
 * the install prefix, run by a located node binary, and otherwise a .ts in the project folder, run
 * through npx tsx.
 */
#include "bridge_spawner/bridge_spawner.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "platform/resource_dir.hpp"

namespace sivra::bridge_spawner {
namespace fs = std::filesystem;

namespace {

using Slot = GuardedSlot<std::optional<ChildProcess>>;

// Paths in log lines are written as quoted string literals. A path is bytes, not always
// UTF-8: bytes that are not are shown as U+FFFD rather than failing the start.
std::string quoted_path(const fs::path& p) {
    // dump(-1, ' ', false, replace) gives no indentation, keeps non-ASCII as is and replaces
    // invalid UTF-8 bytes instead of throwing, so a path a"b prints as "a\"b".
    return nlohmann::json(p.string()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool holds_package_json(const fs::path& dir) { return path_exists(dir / "package.json"); }

std::string trim(std::string s) {
    const char* ws = " \t\r\n\v\f";
    // A string of only whitespace is emptied here; find_last_not_of then gives npos and the erase
    // below keeps it empty. For example, "  /usr/bin/node\n" becomes "/usr/bin/node".
    s.erase(0, s.find_first_not_of(ws));
    auto end = s.find_last_not_of(ws);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

// A held child that has exited (or cannot be asked about) is forgotten; returns true when
// a running child is still held.
bool keep_running_child(std::optional<ChildProcess>& held) {
    if (!held) return false;
    // still_running reaps a child that has exited, and only then is the handle dropped, so the
    // slot can take a new spawn.
    if (held->still_running()) return true;
    held.reset();
    return false;
}

Outcome kill_slot(Slot& slot, const char* name, const char* kind) {
    Outcome out{true, ""};
    bool usable = slot.with([&](std::optional<ChildProcess>& held) {
        if (!held) {
            out = {true, fmt::format("{} Bridge not running", name)};
            return;
        }
        // A child whose exit was already seen is not signalled: its pid may be reused.
        if (!held->exit_observed()) {
            // On failure the child stays held, so a later kill or shutdown can try again.
            if (auto err = held->kill_group()) {
                out = {false, fmt::format("Failed to kill {} bridge: {}", kind, *err)};
                return;
            }
        }
        held.reset();
        log::info(kLogTarget, "[Bridge] {} Bridge killed", name);
        out = {true, fmt::format("{} Bridge stopped", name)};
    });
    // A false from with is reported as kPoisonedLock, whatever the callback wrote to out.
    if (!usable) return {false, kPoisonedLock};
    return out;
}

bool is_spawned(Slot& slot) {
    bool running = false;
    // An exited child reads as not running but stays held until a spawn or kill drops it.
    slot.with([&](std::optional<ChildProcess>& held) { running = held && held->still_running(); });
    return running;
}

void kill_on_shutdown(Slot& slot, const char* name) {
    slot.with([&](std::optional<ChildProcess>& held) {
        if (!held) return;
        if (!held->exit_observed()) (void)held->kill_group();
        log::info(kLogTarget, "[Bridge] {} Bridge killed on shutdown", name);
        held.reset();
    });
}

} // namespace

// Function-local statics, so each slot is built on first use and lives until exit.
Slot& CDJ_BRIDGE_PROCESS() {
    static Slot slot;
    return slot;
}
Slot& NDI_BRIDGE_PROCESS() {
    static Slot slot;
    return slot;
}

std::optional<fs::path> packaged_bridges_dir() {
    auto exe = platform::executable_path();
    if (!exe || !exe->has_parent_path() || !exe->parent_path().has_parent_path()) return std::nullopt;
    return exe->parent_path().parent_path() / "share" / "tavrilume-sivra" / "bridges";
}

std::optional<fs::path> find_project_root() {
    auto exe = platform::executable_path();
    if (exe && exe->has_parent_path()) {
        fs::path dir = exe->parent_path();
        // Walks up at most ten levels from the executable's folder, checking each folder and its
        // parent. Reaching the filesystem root, where parent_path equals the folder itself, ends
        // the search with nullopt and skips the working-directory fallback below.
        for (int i = 0; i < 10; ++i) {
            if (holds_package_json(dir)) return dir;
            if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
            if (holds_package_json(dir.parent_path())) return dir.parent_path();
            dir = dir.parent_path();
        }
    }
    // The current directory and then its parent are tried only when the executable path is unknown
    // or ten levels held no package.json.
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    if (holds_package_json(cwd)) return cwd;
    if (cwd.has_parent_path() && cwd.parent_path() != cwd && holds_package_json(cwd.parent_path()))
        return cwd.parent_path();
    return std::nullopt;
}

std::optional<FoundBridge> find_bridge(const std::string& base_name) {
    // A packaged .cjs wins even when a project folder with a matching .ts also exists; packaged is
    // true only in that case.
    if (auto dir = packaged_bridges_dir()) {
        fs::path packaged = *dir / (base_name + ".cjs");
        if (path_exists(packaged)) {
            log::info(kLogTarget, "[Bridge] Found bundled bridge: {}", quoted_path(packaged));
            return FoundBridge{packaged, true};
        }
    }
    if (auto root = find_project_root()) {
        fs::path dev = *root / (base_name + ".ts");
        if (path_exists(dev)) {
            log::info(kLogTarget, "[Bridge] Found dev bridge: {}", quoted_path(dev));
            return FoundBridge{dev, false};
        }
    }
    log::warn(kLogTarget, "[Bridge] Bridge not found: {}", base_name);
    return std::nullopt;
}

// Names the folders this build looked in, so that a user knows where the script belongs.
static std::string bridge_not_found_text(const char* name, const std::string& base_name) {
    const auto packaged = packaged_bridges_dir();
    // Gives, for example, "CDJ bridge not found (looked for cdj-bridge.cjs in <dir>/ and for
    // cdj-bridge.ts in <root>/)". The parenthesis opened here is closed by whichever branch
    // follows.
    std::string text = fmt::format("{} bridge not found (looked for {}.cjs in {}", name, base_name,
                                   packaged ? packaged->string() + "/" : std::string("the installed bridges folder"));
    if (auto root = find_project_root())
        text += fmt::format(" and for {}.ts in {}/)", base_name, root->string());
    else
        text += fmt::format("; no project folder with a package.json above {})",
                            platform::executable_path() ? platform::executable_path()->parent_path().string() + "/"
                                                        : std::string("the executable"));
    return text;
}

std::optional<fs::path> find_node() {
    // Fixed install locations are tried in order before running which; the first that exists wins.
    for (const char* candidate : {"/opt/homebrew/bin/node", "/usr/local/bin/node", "/usr/bin/node"}) {
        if (path_exists(candidate)) {
            log::info(kLogTarget, "[Bridge] Found node at: {}", quoted_path(candidate));
            return fs::path(candidate);
        }
    }
    if (auto out = run_capture("which", {"node"})) {
        // The output of which is trimmed of surrounding whitespace and checked to exist before
        // use; empty output gives no node.
        std::string path = trim(*out);
        if (!path.empty() && path_exists(path)) {
            log::info(kLogTarget, "[Bridge] Found node via which: {}", quoted_path(path));
            return fs::path(path);
        }
    }
    log::warn(kLogTarget, "[Bridge] Could not find node executable");
    return std::nullopt;
}

Outcome spawn_cdj_bridge() {
    Outcome out{false, ""};
    bool usable = CDJ_BRIDGE_PROCESS().with([&](std::optional<ChildProcess>& held) {
        // An exited child is dropped here so a new one can start. A running one is left alone, and
        // the call still reports success.
        if (keep_running_child(held)) {
            out = {true, "CDJ Bridge already running"};
            return;
        }
        auto found = find_bridge("cdj-bridge");
        if (!found) {
            out = {false, bridge_not_found_text("CDJ", "cdj-bridge")};
            return;
        }
        log::info(kLogTarget, "[Bridge] CDJ bridge location: {} (bundled: {})", quoted_path(found->path),
                  found->packaged);
        SpawnRequest request;
        // Packaged scripts run as node <script> and need a node binary. Development .ts scripts
        // run through npx tsx, which the spawn finds on PATH.
        if (found->packaged) {
            auto node = find_node();
            if (!node) {
                out = {false, "Node.js not found. Please install Node.js from nodejs.org"};
                return;
            }
            request.program = node->string();
            request.args = {found->path.string()};
        } else {
            request.program = "npx";
            request.args = {"tsx", found->path.string()};
        }
        request.working_dir = found->path.parent_path();
        // The extra variable replaces any inherited value of the same name, as build_env merges
        // them.
        request.extra_env = {{"USE_APPLE_MUSIC", "true"}};
        std::string error;
        auto child = ChildProcess::spawn(request, error);
        if (!child) {
            out = {false, fmt::format("Failed to spawn bridge: {}", error)};
            return;
        }
        const pid_t pid = child->pid();
        held = std::move(child);
        log::info(kLogTarget, "[Bridge] CDJ Bridge spawned with PID {}", pid);
        out = {true, fmt::format("CDJ Bridge started (PID {})", pid)};
    });
    if (!usable) return {false, kPoisonedLock};
    return out;
}

Outcome spawn_ndi_bridge() {
    Outcome out{false, ""};
    bool usable = NDI_BRIDGE_PROCESS().with([&](std::optional<ChildProcess>& held) {
        if (keep_running_child(held)) {
            out = {true, "NDI Bridge already running"};
            return;
        }
        auto root = find_project_root();
        if (!root) {
            out = {false, "Could not find project root (package.json)"};
            return;
        }
        // The fields are, in order, program, args, working directory and extra environment. The
        // script name is relative, so it resolves only because the child starts in the project
        // root.
        SpawnRequest request{"npx", {"tsx", "ndi-bridge.ts"}, *root, {}};
        std::string error;
        auto child = ChildProcess::spawn(request, error);
        if (!child) {
            out = {false, fmt::format("Failed to spawn NDI bridge: {}", error)};
            return;
        }
        const pid_t pid = child->pid();
        held = std::move(child);
        log::info(kLogTarget, "[Bridge] NDI Bridge spawned with PID {}", pid);
        out = {true, fmt::format("NDI Bridge started (PID {})", pid)};
    });
    if (!usable) return {false, kPoisonedLock};
    return out;
}

// The second argument names the bridge in replies and log lines, the third in the kill-failure
// text.
Outcome kill_cdj_bridge() { return kill_slot(CDJ_BRIDGE_PROCESS(), "CDJ", "CDJ"); }
Outcome kill_ndi_bridge() { return kill_slot(NDI_BRIDGE_PROCESS(), "NDI", "NDI"); }
bool is_cdj_bridge_spawned() { return is_spawned(CDJ_BRIDGE_PROCESS()); }
bool is_ndi_bridge_spawned() { return is_spawned(NDI_BRIDGE_PROCESS()); }

void kill_all_bridges() {
    log::info(kLogTarget, "[Bridge] Shutting down all bridges...");
    // The CDJ slot is handled first, then the NDI slot. Each is handled on its own and kill errors
    // are ignored, so one bridge never keeps the other alive.
    kill_on_shutdown(CDJ_BRIDGE_PROCESS(), "CDJ");
    kill_on_shutdown(NDI_BRIDGE_PROCESS(), "NDI");
}

} // namespace sivra::bridge_spawner
