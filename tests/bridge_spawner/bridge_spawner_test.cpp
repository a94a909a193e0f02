// The companion processes, driven through the headless host: a fake `npx` on PATH stands
// in for Node's package runner in a development tree, and a copy of the host in an
// installed-style tree finds the packaged script.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/headless_process.hpp"

namespace fs = std::filesystem;
using sivra::test::HeadlessOptions;
using sivra::test::HeadlessProcess;
using sivra::test::TempDir;

namespace {

// Creates missing parent folders. An executable file gets mode 0744 so the shell can run the fake
// npx.
void write_file(const fs::path& p, const std::string& text, bool executable = false) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    if (executable) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// A missing file reads as an empty string, which the polling loops rely on.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Polls every 20 ms, then checks once more after the deadline so a condition that came true at the
// last moment still counts.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

// True while /proc shows the pid as anything but gone (a zombie counts as present).
bool process_exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// Reads the number after the first "PID ", with stoi stopping at the closing bracket. Returns -1
// when no "PID " appears.
pid_t pid_in(const std::string& text) {
    auto open = text.find("PID ");
    return open == std::string::npos ? -1 : std::stoi(text.substr(open + 4));
}

// A development tree: package.json and cdj-bridge.ts at its root, the host built into
// build/bin below it, and a fake npx whose behaviour is `body` (a shell snippet). The fake
// records its arguments, folder and USE_APPLE_MUSIC first.
struct DevTree {
    // root is the project tree with the copied host; bin holds only the fake npx.
    TempDir root;
    TempDir bin;
    explicit DevTree(const std::string& body) {
        write_file(root.path() / "package.json", "{}");
        fs::create_directories(root.path() / "build" / "bin");
        fs::copy_file(SIVRA_HEADLESS_PATH, root.path() / "build" / "bin" / "sivra-headless");
        write_file(root.path() / "cdj-bridge.ts", "// bridge");
        // Each run of the fake appends one line, "arguments|working folder|USE_APPLE_MUSIC", and
        // then runs body.
        write_file(bin.path() / "npx",
                   "#!/bin/sh\n"
                   "echo \"$@|$(pwd)|$USE_APPLE_MUSIC\" >> \"" + (root.path() / "npx-calls").string() + "\"\n" + body + "\n",
                   true);
    }
    HeadlessOptions options() const {
        HeadlessOptions o;
        o.executable = root.path() / "build" / "bin" / "sivra-headless";
        // Putting bin first on PATH makes the host find the fake npx ahead of any real one.
        o.env["PATH"] = bin.path().string() + ":" + std::getenv("PATH");
        return o;
    }
    std::string calls() const { return read_file(root.path() / "npx-calls"); }
};

} // namespace

// The bridge must run as "npx tsx <script>" in the project root with USE_APPLE_MUSIC=true. A
// second spawn request must not start another one, so npx-calls keeps a single line.
TEST(BridgeSpawner, DevelopmentScriptRunsThroughNpxWithItsFolderAndEnvironment) {
    DevTree tree("exec sleep 60");
    HeadlessProcess p(tree.options());
    auto started = p.wait_for_text("[Startup] CDJ Bridge started (PID ");
    ASSERT_TRUE(started.has_value());
    const fs::path script = tree.root.path() / "cdj-bridge.ts";
    auto messages = p.log_messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] Found dev bridge: \"" + script.string() + "\""),
              messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] CDJ bridge location: \"" + script.string() +
                            "\" (bundled: false)"),
              messages.end());
    ASSERT_TRUE(wait_until([&] { return !tree.calls().empty(); }));
    EXPECT_EQ(tree.calls(), "tsx " + script.string() + "|" + tree.root.path().string() + "|true\n");

    EXPECT_EQ(p.call("is_cdj_bridge_spawned")["ok"], true);
    EXPECT_EQ(p.call("spawn_cdj_bridge")["ok"], "CDJ Bridge already running");
    const std::string calls = tree.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 1) << calls;
    EXPECT_EQ(p.finish(), 0);
}

// The fake leaves a backgrounded sleep as a grandchild. The kill must end it too, and the child
// must also be reaped, since /proc keeps an entry for a zombie.
TEST(BridgeSpawner, KillReachesTheWholeGroupAndLeavesNoZombie) {
    // npx starts a grandchild, as the real one starts node; the grandchild must die too.
    DevTree tree("sleep 60 & echo $! > grandchild.tmp; mv grandchild.tmp grandchild; wait"); // never seen half-written
    HeadlessProcess p(tree.options());
    auto line = p.wait_for_text("[Startup] CDJ Bridge started (PID ");
    ASSERT_TRUE(line.has_value());
    const pid_t child = pid_in(p.lines()[*line]);
    ASSERT_TRUE(wait_until([&] { return fs::exists(tree.root.path() / "grandchild"); }));
    const pid_t grandchild = std::stoi(read_file(tree.root.path() / "grandchild"));
    ASSERT_TRUE(process_exists(grandchild));

    EXPECT_EQ(p.call("kill_cdj_bridge")["ok"], "CDJ Bridge stopped");
    EXPECT_TRUE(wait_until([&] { return !process_exists(child); })) << "child left as a zombie or alive";
    EXPECT_TRUE(wait_until([&] { return !process_exists(grandchild); })) << "grandchild survived";
    EXPECT_EQ(p.call("kill_cdj_bridge")["ok"], "CDJ Bridge not running");
    EXPECT_EQ(p.call("is_cdj_bridge_spawned")["ok"], false);
    EXPECT_EQ(p.finish(), 0);
}

// Every bit of the child's SigBlk mask must be clear, whatever the host blocks in its own threads.
TEST(BridgeSpawner, ChildrenStartWithNoSignalBlocked) {
    DevTree tree("grep SigBlk /proc/self/status > sigblk; exec sleep 60");
    HeadlessProcess p(tree.options());
    ASSERT_TRUE(wait_until([&] { return !read_file(tree.root.path() / "sigblk").empty(); }));
    EXPECT_EQ(read_file(tree.root.path() / "sigblk"), "SigBlk:\t0000000000000000\n");
    EXPECT_EQ(p.finish(), 0);
}

// The child writes 1 MB to stdout and then 1 MB to stderr. The marker file appears only if both
// writes finish.
TEST(BridgeSpawner, AChattyChildIsNeverStalledByItsOutput) {
    DevTree tree("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2; touch wrote-all; exec sleep 60");
    HeadlessProcess p(tree.options());
    EXPECT_TRUE(wait_until([&] { return fs::exists(tree.root.path() / "wrote-all"); }));
    EXPECT_EQ(p.finish(), 0);
}

// The bridge is killed and started again after the NDI server is listening, so the new child is
// created while the listening socket is open. None of its descriptors may point to a socket.
TEST(BridgeSpawner, ChildrenInheritNoSocketOfTheHost) {
    // A bridge outlives servers that are stopped meanwhile; an inherited listening socket
    // would keep the port taken and swallow connections.
    DevTree tree("for f in /proc/$$/fd/*; do readlink \"$f\"; done > fds.tmp; mv fds.tmp fds; exec sleep 60");
    HeadlessProcess p(tree.options());
    ASSERT_TRUE(p.wait_for_text("[Startup] CDJ Bridge started (PID ").has_value());
    ASSERT_TRUE(p.call("start_ndi_server").contains("ok"));
    const auto bound = p.wait_for([](const std::string& line) {
        return line.find("[NDI] WebSocket server listening") != std::string::npos ||
               line.find("[NDI] Failed to bind WebSocket server") != std::string::npos;
    });
    ASSERT_TRUE(bound.has_value());
    if (p.lines()[*bound].find("Failed to bind") != std::string::npos) GTEST_SKIP() << "port 9900 is taken";
    EXPECT_EQ(p.call("kill_cdj_bridge")["ok"], "CDJ Bridge stopped");
    // Removing the first child's listing makes the wait below see only the new child's listing.
    fs::remove(tree.root.path() / "fds");
    ASSERT_EQ(pid_in(p.call("spawn_cdj_bridge")["ok"].get<std::string>()) > 0, true);
    ASSERT_TRUE(wait_until([&] { return fs::exists(tree.root.path() / "fds"); }));
    const std::string fds = read_file(tree.root.path() / "fds");
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    p.call("stop_ndi_server");
    EXPECT_EQ(p.finish(), 0);
}

// The fake exits at once. Once is_cdj_bridge_spawned reads false, the old pid must be gone, a new
// spawn must get a different pid, and a kill after the exit still reports the bridge as stopped.
TEST(BridgeSpawner, AnExitedChildIsForgottenAndReplacedAndNotSignalled) {
    DevTree tree("exit 0");
    HeadlessProcess p(tree.options());
    auto first = p.wait_for_text("[Startup] CDJ Bridge started (PID ");
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(wait_until([&] { return p.call("is_cdj_bridge_spawned")["ok"] == false; }));
    const pid_t old_pid = pid_in(p.lines()[*first]);
    EXPECT_FALSE(process_exists(old_pid)) << "the exited child was not reaped";

    auto again = p.call("spawn_cdj_bridge");
    ASSERT_TRUE(again.contains("ok")) << again.dump();
    EXPECT_EQ(again["ok"].get<std::string>().rfind("CDJ Bridge started (PID ", 0), 0u);
    EXPECT_NE(pid_in(again["ok"]), old_pid);
    ASSERT_TRUE(wait_until([&] { return p.call("is_cdj_bridge_spawned")["ok"] == false; }));
    // Its exit has been observed: the kill forgets it without a signal.
    EXPECT_EQ(p.call("kill_cdj_bridge")["ok"], "CDJ Bridge stopped");
    EXPECT_EQ(p.finish(), 0);
}

// Closing the host kills both bridges once. The second "Shutting down all bridges..." after
// cleanup lists no kills, which shows nothing was left running. The NDI bridge runs as tsx
// ndi-bridge.ts with USE_APPLE_MUSIC empty.
TEST(BridgeSpawner, CloseKillsRunningBridgesOnceAndDestructionFindsNone) {
    DevTree tree("exec sleep 60");
    HeadlessProcess p(tree.options());
    ASSERT_TRUE(p.wait_for_text("[Startup] CDJ Bridge started (PID ").has_value());
    auto ndi = p.call("spawn_ndi_bridge");
    ASSERT_TRUE(ndi.contains("ok")) << ndi.dump();
    EXPECT_EQ(ndi["ok"].get<std::string>().rfind("NDI Bridge started (PID ", 0), 0u);
    EXPECT_EQ(p.call("spawn_ndi_bridge")["ok"], "NDI Bridge already running");
    EXPECT_EQ(p.call("is_ndi_bridge_spawned")["ok"], true);
    ASSERT_EQ(p.finish(), 0);

    auto messages = p.log_messages();
    auto close = std::find(messages.begin(), messages.end(), "[tavrilume_sivra][INFO] [Shutdown] Killing bridges...");
    ASSERT_NE(close, messages.end());
    std::vector<std::string> tail(close + 1, messages.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] Shutting down all bridges...",
                        "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] CDJ Bridge killed on shutdown",
                        "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] NDI Bridge killed on shutdown",
                        "[tavrilume_sivra][INFO] [Shutdown] Cleanup complete, exiting...",
                        "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] Shutting down all bridges...",
                    }));
    EXPECT_NE(tree.calls().find("tsx ndi-bridge.ts|" + tree.root.path().string() + "|\n"), std::string::npos)
        << tree.calls();
}

// The folder name holds the lone byte 0xE9. The host must still find the script and log its
// location.
TEST(BridgeSpawner, AProjectFolderNamedInAnotherEncodingStillStarts) {
    DevTree outer("exec sleep 60");
    // Latin-1 "café": the byte 0xE9 alone is not UTF-8.
    const fs::path root = outer.root.path() / "caf\xe9";
    write_file(root / "package.json", "{}");
    write_file(root / "cdj-bridge.ts", "// bridge");
    fs::create_directories(root / "build" / "bin");
    fs::copy_file(SIVRA_HEADLESS_PATH, root / "build" / "bin" / "sivra-headless");
    HeadlessOptions o = outer.options();
    o.executable = root / "build" / "bin" / "sivra-headless";
    HeadlessProcess p(o);
    ASSERT_TRUE(p.wait_for_text("[Startup] CDJ Bridge started (PID ").has_value());
    EXPECT_TRUE(p.wait_for_text("cdj-bridge.ts\" (bundled: false)").has_value());
    EXPECT_EQ(p.call("is_cdj_bridge_spawned")["ok"], true);
    EXPECT_EQ(p.finish(), 0);
}

// The default host has no package.json above it, so spawning fails with an error, while a kill
// simply reports that nothing is running.
TEST(BridgeSpawner, NdiBridgeNeedsAProjectRoot) {
    HeadlessProcess p;
    EXPECT_EQ(p.call("spawn_ndi_bridge")["err"], "Could not find project root (package.json)");
    EXPECT_EQ(p.call("kill_ndi_bridge")["ok"], "NDI Bridge not running");
    EXPECT_EQ(p.finish(), 0);
}

// Builds a tree that is both an installed one and a development one. The packaged .cjs script must
// win, run under node from its own folder with USE_APPLE_MUSIC=true, and the fake npx must never
// be called.
TEST(BridgeSpawner, PackagedScriptWinsAndRunsUnderNode) {
    if (!fs::exists("/usr/bin/node") && !fs::exists("/usr/local/bin/node")) GTEST_SKIP() << "no Node.js installed";
    // An installed tree, <prefix>/bin/<exe> and <prefix>/share/tavrilume-sivra/bridges/cdj-bridge.cjs,
    // that is also a development tree: <prefix>/package.json and <prefix>/cdj-bridge.ts.
    DevTree tree("exec sleep 60");
    const TempDir& prefix = tree.root;
    fs::create_directories(prefix.path() / "bin");
    fs::copy_file(SIVRA_HEADLESS_PATH, prefix.path() / "bin" / "sivra-headless");
    const fs::path script = prefix.path() / "share" / "tavrilume-sivra" / "bridges" / "cdj-bridge.cjs";
    // Written aside and renamed, so that the file is never seen half-written.
    write_file(script, "const fs = require('fs');\n"
                       "fs.writeFileSync('ran-with.tmp', process.env.USE_APPLE_MUSIC + ' ' + process.cwd());\n"
                       "fs.renameSync('ran-with.tmp', 'ran-with');\n"
                       "setTimeout(() => {}, 60000);\n");
    HeadlessOptions o = tree.options();
    o.executable = prefix.path() / "bin" / "sivra-headless";
    HeadlessProcess p(o);
    ASSERT_TRUE(p.wait_for_text("[Startup] CDJ Bridge started (PID ").has_value());
    auto messages = p.log_messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "[tavrilume_sivra::bridge_spawner][INFO] [Bridge] CDJ bridge location: \"" + script.string() +
                            "\" (bundled: true)"),
              messages.end());
    ASSERT_TRUE(wait_until([&] { return fs::exists(script.parent_path() / "ran-with"); }));
    EXPECT_EQ(read_file(script.parent_path() / "ran-with"), "true " + script.parent_path().string());
    EXPECT_TRUE(tree.calls().empty()) << "the development script was started as well";
    EXPECT_EQ(p.finish(), 0);
}
