/*
 * Starts and tears down a PulseAudio server private to one test, using posix_spawnp for long-lived
 * children and std::system for one-shot shell commands. The constructor records the first failure
 * in problem_ and returns early, so a half-built object still destructs safely: end() skips pids
 * never set, and the folder is removed only if it was made. Once the server answers `pactl info`,
 * the null sink and its monitor become the defaults and pacat plays zeros into the sink until the
 * destructor ends it, before the server.
 */
#include "private_pulse_server.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sivra::testing {

namespace {
// Runs argv[0] from PATH with stdin read from stdin_path and stdout and stderr discarded; returns
// -1 when spawning fails. args point into argv's strings, so argv must outlive the call.
pid_t spawn(const std::vector<std::string>& argv, const std::string& stdin_path) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    // SIGCONT wakes a server left stopped by stall(), then SIGKILL and a blocking waitpid reap it.
    kill(pid, SIGCONT);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
} // namespace

PrivatePulseServer::PrivatePulseServer() {
    // `command -v` exits non-zero when pulseaudio is not on PATH; the test fixture compares
    // against exactly this problem text to skip rather than fail.
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) {
        problem_ = "pulseaudio is not installed";
        return;
    }
    // mkdtemp rewrites the XXXXXX in place, so templ holds the created path afterwards.
    char templ[] = "/tmp/sivra-private-pulse-XXXXXX";
    if (!mkdtemp(templ)) {
        problem_ = "no temporary folder";
        return;
    }
    dir_ = templ;
    std::filesystem::create_directories(dir_ / "home");
    std::filesystem::create_directories(dir_ / "runtime");
    // Replaces the folder's mode with owner read, write and execute only.
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
    const std::string socket = (dir_ / "native").string();
    // These change the whole test process's environment, so pactl, pacat and every child started
    // later reach this server, with home and runtime files under dir_.
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    setenv("HOME", (dir_ / "home").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (dir_ / "runtime").c_str(), 1);
    // The server loads the two -L modules: a unix socket on dir_/native with anonymous access, and
    // a 48000 Hz stereo null sink named sivra_private.
    server_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                     "--use-pid-file=no", "--log-target=file:" + (dir_ / "pulse.log").string(),
                     "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                     "-L", "module-null-sink sink_name=sivra_private sink_properties=device.description=SivraPrivate "
                           "rate=48000 channels=2"},
                    "/dev/null");
    if (server_ < 0) {
        problem_ = "pulseaudio could not be started";
        return;
    }
    // A busy machine can take a while to start it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 50 ms; gives up after 30 s, or as soon as waitpid reports the server gone or
    // fails, pointing at its log.
    while (pactl("info") != 0) {
        if (std::chrono::steady_clock::now() > until || waitpid(server_, nullptr, WNOHANG) != 0) {
            problem_ = "the private PulseAudio server did not answer (see " + (dir_ / "pulse.log").string() + ")";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // With these defaults, clients asking for the default output or its monitor get this sink.
    pactl("set-default-sink sivra_private");
    pactl("set-default-source sivra_private.monitor");
    // Feeds /dev/zero into the sink in its own rate and channel count so the sink is kept playing.
    silence_ = spawn({"pacat", "-p", "-d", "sivra_private", "--raw", "--rate=48000", "--channels=2", "--format=s16le",
                      "--latency-msec=10"},
                     "/dev/zero");
}

PrivatePulseServer::~PrivatePulseServer() {
    end(silence_);
    end(server_);
    // Only when mkdtemp succeeded; remove_all takes the socket, log and home along.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

void PrivatePulseServer::stall() { kill(server_, SIGSTOP); }
void PrivatePulseServer::resume() { kill(server_, SIGCONT); }

int PrivatePulseServer::pactl(const std::string& args) const {
    // args pass through the shell unquoted and output is discarded; std::system returns a wait
    // status, so the exit code comes from WEXITSTATUS and a pactl ended by a signal yields -1.
    const int status = std::system(("pactl " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace sivra::testing
