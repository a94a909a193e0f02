#pragma once
// A PulseAudio server of the test's own, on a private socket, with one null sink and a silent
// stream kept playing into it (an idle null sink delivers its monitor late). The test process's
// PULSE_SERVER points at it, so this process and every child it starts talk to this server only.
// The test can stop the server (SIGSTOP: it holds its socket and answers nothing), resume it and
// unload its sink.
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace sivra::testing {

class PrivatePulseServer {
public:
    // Starts it; `ready()` tells whether it answered (false when pulseaudio is not installed or
    // would not start, `problem()` says why).
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    void stall();  // SIGSTOP
    void resume(); // SIGCONT
    // Runs `pactl` against this server with the given arguments; its exit status.
    int pactl(const std::string& args) const;

private:
    std::filesystem::path dir_;
    pid_t server_ = -1;
    pid_t silence_ = -1;
    std::string problem_;
};

} // namespace sivra::testing
