/*
 * Starts bridge children through posix_spawn and tracks them by pid. spawn gives each child its
 * own process group, output sent to /dev/null, no inherited descriptors above stderr, and default
 * signal handling. still_running polls with a non-blocking waitpid and remembers a reaped exit.
 * kill_group signals the whole group and reaps the child on a detached thread. run_capture runs a
 * short command and returns its standard output.
 */
#include "bridge_spawner/child_process.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sivra::bridge_spawner {
namespace {

// The returned pointers point into storage, which must outlive argv and stay unchanged until the
// spawn call.
std::vector<char*> to_argv(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Copies the parent's environment, drops any entry whose name matches an extra key, then appends
// the extras. With HOME=/x in extra, an inherited HOME=/y is replaced, but HOMEDIR=/z is kept
// because the match includes the '='.
std::vector<std::string> build_env(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const auto& [k, v] : extra)
            if (entry.compare(0, k.size() + 1, k + "=") == 0) replaced = true;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

} // namespace

std::optional<ChildProcess> ChildProcess::spawn(const SpawnRequest& request, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Output goes nowhere: a pipe that nobody reads would stall a chatty child.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Sockets of the asynchronous runtime are not close-on-exec; a bridge that kept one
    // would hold its port after our server stopped.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!request.working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.working_dir.c_str());
    // Own process group, so a kill reaches grandchildren (npx starts node).
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Resets SIGPIPE to its default action in the child; an ignored disposition would otherwise
    // survive exec.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Our threads block SIGINT and SIGTERM (one thread waits for them); a child must not
    // inherit that mask.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The process group, default and mask attributes above take effect only with these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> arg_storage;
    auto argv = to_argv(request.program, request.args, arg_storage);
    auto env_storage = build_env(request.extra_env);
    std::vector<char*> envp;
    for (auto& s : env_storage) envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // A bare name such as npx is searched on PATH; a name with a slash, such as /usr/bin/node, is
    // used as given.
    int rc = request.program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data())
                 : posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn reports failure by its return value, not through errno.
        error = std::strerror(rc);
        return std::nullopt;
    }
    ChildProcess child;
    child.pid_ = pid;
    return child;
}

bool ChildProcess::still_running() {
    if (exit_observed_) return false;
    int status = 0;
    // With WNOHANG, 0 means the child is still running. The pid itself means the exit was reaped
    // now, and the flag keeps later calls from waiting on a pid that may be reused. An error
    // return also reads as not running but is not remembered.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    if (r == pid_) exit_observed_ = true;
    return false;
}

std::optional<std::string> ChildProcess::kill_group() {
    // The negative pid addresses the group whose id is the child's pid, as setpgroup(0) made it at
    // spawn.
    if (::kill(-pid_, SIGKILL) != 0) {
        // The group may be gone while the leader lingers; try the child itself.
        if (::kill(pid_, SIGKILL) != 0) return std::string(std::strerror(errno));
    }
    const pid_t pid = pid_;
    // A blocking waitpid on a detached thread reaps the killed child, so no zombie is left and the
    // caller does not wait.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

std::optional<std::string> run_capture(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    // O_CLOEXEC keeps these ends out of other children; the dup2 gives this child its own copy on
    // stdout without the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<std::string> storage;
    auto argv = to_argv(program, args, storage);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A command that exits non-zero or dies by a signal gives nullopt, so which finding nothing
    // yields no output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

} // namespace sivra::bridge_spawner
