/*
 * Runs a program as a child, either with pipes on its standard input and output or with all three
 * standard streams on /dev/null. The parent can then write lines to it, read its output line by
 * line against a deadline, and reap or kill it. running() is the only caller of waitpid and caches
 * the status, and wait_exit() and stop() both go through it, so a reaped child is never waited on
 * twice. read_until() keeps unfinished output in buffer_ between calls.
 */
#include "child_process.hpp"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sivra::midi::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env,
                           bool piped) {
    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};
    // The pipes are O_CLOEXEC, so the child's copies close at exec. Only the dup2 copies on its
    // standard streams survive, and in piped mode the child's standard error stays the parent's.
    if (piped && (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0)) return;
    std::vector<char*> args;
    // The pointers into argv's strings stay valid until execvp, because those strings live in this
    // frame in both processes.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    pid_ = ::fork();
    // In the child, setenv changes only the child's own environment. If execvp fails, the child
    // leaves through _exit(127), so the parent's destructors never run in the copy and wait_exit()
    // later reports 127.
    if (pid_ == 0) {
        for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
        if (piped) {
            ::dup2(to_child[0], STDIN_FILENO);
            ::dup2(from_child[1], STDOUT_FILENO);
        } else {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // The parent keeps only the write end of the input pipe and the read end of the output pipe,
    // so closing in_ gives the child end of input.
    if (piped) {
        ::close(to_child[0]);
        ::close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }
}

ChildProcess::~ChildProcess() {
    close_input();
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0 && !status_) stop(SIGKILL, std::chrono::seconds(5));
}

void ChildProcess::write_line(const std::string& line) {
    const std::string data = line + "\n";
    std::size_t done = 0;
    while (in_ >= 0 && done < data.size()) {
        const ssize_t n = ::write(in_, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void ChildProcess::close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

std::optional<std::string> ChildProcess::read_until(const std::function<bool(const std::string&)>& accept,
                                                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Lines already in buffer_ are taken first, so a call can return a line read by an earlier
        // call. Text after the last newline waits for more output and is never returned if the
        // output ends.
        for (auto newline = buffer_.find('\n'); newline != std::string::npos; newline = buffer_.find('\n')) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            lines_.push_back(line);
            if (accept(line)) return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        pollfd fd{out_, POLLIN, 0};
        // A poll timeout or error loops back, and the deadline check there ends the call.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

int ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

int ChildProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (running()) ::kill(pid_, signal);
    // code is -1 when the child died from the signal instead of exiting, for example on SIGTERM
    // without a handler.
    const int code = wait_exit(timeout);
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait_exit(std::chrono::seconds(5));
    }
    return code;
}

} // namespace sivra::midi::testing
