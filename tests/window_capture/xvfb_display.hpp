/*
 * Gives tests an X display: a non-empty DISPLAY is used as is; otherwise an Xvfb binary is forked
 * on a free display number, its socket awaited and DISPLAY exported. ready() reports success, and
 * the destructor stops only a server started here.
 */
#pragma once
// A display for tests: $DISPLAY when set, otherwise an Xvfb server started here and stopped
// at the end.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sivra::test {

class XvfbDisplay {
public:
    XvfbDisplay() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            ready_ = true;
            return;
        }
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string binary;
        for (const char* c : candidates)
            if (access(c, X_OK) == 0) binary = c;
        if (binary.empty()) return;
        // Starting at 90 plus pid modulo 50 spreads parallel test processes apart before scanning
        // up to 199; pid 1234 starts at 124.
        for (int n = 90 + static_cast<int>(getpid() % 50); n < 200; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            const std::string display = ":" + std::to_string(n);
            pid_ = fork();
            if (pid_ == 0) {
                execl(binary.c_str(), binary.c_str(), display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 600 && !std::filesystem::exists(socket); ++i) // up to 30 s on a busy machine
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::filesystem::exists(socket)) {
                setenv("DISPLAY", display.c_str(), 1);
                ready_ = true;
                return;
            }
            // A server whose socket never appeared is killed and reaped before the next number is
            // tried.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~XvfbDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            unsetenv("DISPLAY");
        }
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace sivra::test
