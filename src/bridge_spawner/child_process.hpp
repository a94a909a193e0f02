#pragma once
// A companion child process: started in its own process group with its output sent to
// /dev/null, asked about without blocking, killed as a group. Killed children are reaped
// by a small waiter so none is left as a zombie; only our own pids are ever waited for.
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sivra::bridge_spawner {

struct SpawnRequest {
    std::string program;            // a path, or a name looked up on PATH
    std::vector<std::string> args;  // without the program itself
    std::filesystem::path working_dir;
    std::vector<std::pair<std::string, std::string>> extra_env;
};

class ChildProcess {
public:
    // Starts the child; on failure returns the system's error text.
    static std::optional<ChildProcess> spawn(const SpawnRequest& request, std::string& error);

    pid_t pid() const { return pid_; }
    bool exit_observed() const { return exit_observed_; }

    // Non-blocking: true while running; false once it has exited (recorded) or when the
    // question fails.
    bool still_running();

    // SIGKILL to the child's process group (the child and anything it started). Returns
    // the system's error text on failure. Reaps the child in the background.
    std::optional<std::string> kill_group();

private:
    pid_t pid_ = -1;
    bool exit_observed_ = false;
};

// Runs a program to its end and returns its standard output, or nothing when it could not
// run or exited non-zero.
std::optional<std::string> run_capture(const std::string& program, const std::vector<std::string>& args);

} // namespace sivra::bridge_spawner
