#pragma once
// A child process with pipes on its standard input and output, read line by line with a
// deadline. Test equipment for driving sivra-headless and for running jackd.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace sivra::midi::testing {

class ChildProcess {
public:
    // Starts `argv` with the extra environment variables `env`. With `piped` false the
    // child's standard streams go to /dev/null.
    ChildProcess(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env, bool piped);
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void write_line(const std::string& line);
    void close_input();

    // Reads lines until one satisfies `accept` (returned) or the deadline passes or the
    // output ends (nullopt). Every line read is kept in lines().
    std::optional<std::string> read_until(const std::function<bool(const std::string&)>& accept,
                                          std::chrono::milliseconds timeout);
    const std::vector<std::string>& lines() const { return lines_; }

    // Sends `signal` and waits for the exit; returns the exit status, or -1.
    int stop(int signal, std::chrono::milliseconds timeout);
    // Waits for the child to end by itself; returns its exit code, or -1 on timeout.
    int wait_exit(std::chrono::milliseconds timeout);
    // True while the child has not ended.
    bool running();

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
    std::optional<int> status_;
};

} // namespace sivra::midi::testing
