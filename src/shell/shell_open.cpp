/*
 * Opens an address on the desktop at a page's request. The address is length-checked and matched
 * against an ECMAScript pattern. A command is then planned, either the desktop opener or a
 * settings program for settings-pane addresses, with programs located on PATH. The command is
 * spawned directly in its own process group, with default signal handling and stdio on /dev/null.
 * A detached thread reaps the child so it does not linger as a zombie.
 */
#include "shell/shell_open.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/worker_guard.hpp"

extern char** environ;

namespace sivra::shell {

bool open_allowed(const std::string& pattern, const std::string& address) {
    // Checked before compiling, so an over-long address never reaches the recursive matcher.
    if (address.size() > kMaxOpenAddress) return false;
    try {
        // The pattern is compiled on every call; an invalid pattern throws regex_error and counts
        // as refused.
        const std::regex re(pattern, std::regex::ECMAScript);
        // regex_search accepts a match anywhere in the address, so only a pattern anchored with ^
        // and $ constrains the address as a whole.
        return std::regex_search(address, re);
    } catch (const std::regex_error&) {
        return false;
    }
}

std::optional<std::string> find_program(const std::string& name, const std::string& path_list) {
    std::stringstream dirs(path_list);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty entries, as in "a::b", are skipped rather than read as the current folder.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        // The first folder in list order that holds a regular file executable by this process
        // wins; folders and non-executable files are passed over.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

namespace {

// Addresses starting with this prefix name a settings pane rather than a document, and take the
// settings branch of plan_open.
constexpr const char* kSettingsPrefix = "x-apple.systempreferences:";

bool contains_ci(const std::string& haystack, const std::string& needle) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(haystack).find(lower(needle)) != std::string::npos;
}

} // namespace

OpenPlan plan_open(const std::string& address,
                   const std::function<std::optional<std::string>(const std::string&)>& find) {
    if (address.rfind(kSettingsPrefix, 0) == 0) {
        // Screen recording and sound panes have no Linux twin; the nearest is the desktop's
        // privacy panel or, for the system-audio monitor source, its sound settings.
        std::vector<std::vector<std::string>> candidates;
        // An address containing "privacy" in any case tries the privacy panel first. Every
        // settings address then falls back, in order, to the sound panel and two other sound
        // settings programs.
        if (contains_ci(address, "privacy")) candidates.push_back({"gnome-control-center", "privacy"});
        candidates.push_back({"gnome-control-center", "sound"});
        candidates.push_back({"pavucontrol"});
        candidates.push_back({"systemsettings", "kcm_pulseaudio"});
        for (auto& c : candidates) {
            if (auto program = find(c[0])) {
                // The bare name is replaced by its full path, since launch_detached starts argv[0]
                // without a PATH search.
                c[0] = *program;
                return {c, {}};
            }
        }
        return {{}, "no sound or privacy settings application on this desktop "
                    "(looked for gnome-control-center, pavucontrol, systemsettings)"};
    }
    // The address is passed as one argument to the opener and is never parsed by a shell.
    if (auto opener = find("xdg-open")) return {{*opener, address}, {}};
    return {{}, "cannot open " + address + ": xdg-open is not installed"};
}

std::optional<std::string> launch_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return "nothing to launch";
    std::vector<char*> args;
    // The pointers point into argv's strings, which outlive the spawn call; the list ends with the
    // null entry posix_spawn requires.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child reads from /dev/null and writes to /dev/null, so it never touches our terminal or
    // pipes.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The opened application may live long; it must not keep our sockets (and ports).
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Our threads block SIGINT/SIGTERM and ignore SIGPIPE; the opener must not inherit that.
    sigset_t empty, defaults;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Process group 0 puts the child in a new group of its own, so a SIGINT sent to our terminal's
    // group does not reach it.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, takes argv[0] as a path. It returns an error number
    // instead of setting errno, which is why rc goes to strerror.
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fmt::format("cannot start {}: {}", argv[0], std::strerror(rc));
    std::thread([pid] {
        platform::run_guarded("shell-open-reaper", [pid] {
            int status = 0;
            // Waits for this child only, retrying when a signal interrupts the wait, so the ended
            // child is reaped.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        });
    }).detach();
    return std::nullopt;
}

std::optional<std::string> shell_open(const std::string& pattern, const std::string& address) {
    // Tested here as well so the refusal names the length instead of reporting a pattern mismatch.
    if (address.size() > kMaxOpenAddress)
        return fmt::format("shell open refused: the address is {} bytes long, more than {}", address.size(),
                           kMaxOpenAddress);
    if (!open_allowed(pattern, address)) return fmt::format("shell open refused: {} is not an allowed address", address);
    const char* path = std::getenv("PATH");
    // With PATH unset, a fixed list of the usual folders is searched.
    const std::string path_list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    OpenPlan plan = plan_open(address, [&](const std::string& name) { return find_program(name, path_list); });
    if (!plan.error.empty()) return plan.error;
    return launch_detached(plan.argv);
}

} // namespace sivra::shell
