/*
 * Starts a program as a child process with stdin, stdout and stderr sent to /dev/null, and stops
 * it later. running() reaps the child without blocking and caches its status. stop() sends a
 * signal, polls every 10 ms until a timeout, then falls back to SIGKILL and a blocking wait. The
 * destructor stops the child with SIGKILL.
 */
#include "background_process.hpp"

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sivra::midi::testing {

BackgroundProcess::BackgroundProcess(std::vector<std::string> argv) {
    std::vector<char*> args;
    // The pointers refer to the strings held in argv, and args ends with nullptr, as execvp
    // requires.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

BackgroundProcess::~BackgroundProcess() { stop(SIGKILL, std::chrono::seconds(5)); }

bool BackgroundProcess::running() {
    // The process is not running if fork failed, if pid_ is 0, or once an exit status has already
    // been reaped.
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

void BackgroundProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (!running()) return;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The child outlived the timeout, so it is killed and reaped with a blocking wait so that no
    // zombie remains.
    if (running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
    }
}

} // namespace sivra::midi::testing
