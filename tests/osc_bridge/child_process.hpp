#pragma once
// Runs a program as a child with its own XDG_DATA_HOME, feeds it lines on stdin and collects
// its output lines (stdout and stderr). By default the program is build/bin/sivra-headless.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace sivra::osc_bridge::testing {

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv = {SIVRA_HEADLESS_PATH});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // sivra-headless: sends {"id":id,"cmd":cmd} and waits for its answer line.
    std::string call(int id, const std::string& cmd, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void send_line(const std::string& line);

    // The first line from `from` on that contains `fragment`; its index is stored in `at`.
    std::optional<std::string> wait_for(const std::string& fragment, std::chrono::milliseconds timeout,
                                        std::size_t from = 0, std::size_t* at = nullptr);
    std::size_t count(const std::string& fragment) const;
    std::size_t line_count() const;
    std::vector<std::string> lines() const;

    // Closes stdin (the host then runs its close sequence) and waits for the exit code.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    void read_loop();

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::filesystem::path data_home_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

} // namespace sivra::osc_bridge::testing
