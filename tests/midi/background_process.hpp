#pragma once
// A child process with its standard streams on /dev/null, stopped by the destructor if it
// still runs. Used for the JACK server the MIDI tests start.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace sivra::midi::testing {

class BackgroundProcess {
public:
    explicit BackgroundProcess(std::vector<std::string> argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // Sends `signal`, waits up to `timeout` for the exit, then kills.
    void stop(int signal, std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace sivra::midi::testing
