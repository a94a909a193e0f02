/*
 * Starts a program as a child whose stdin comes from one pipe and whose stdout and stderr share
 * another, with XDG_DATA_HOME pointing at a fresh temporary directory, and keeps every output line
 * in a list that a reader thread fills. Callers write with send_line or call and then block or
 * poll on that list with wait_for, count and line_count. One mutex guards the list and the end
 * flag, and a condition variable wakes waiters on each new line and once output ends. finish
 * closes stdin and reaps the child; the destructor kills a child still running, joins the reader
 * and removes the directory.
 */
#include "child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sivra::osc_bridge::testing {

ChildProcess::ChildProcess(std::vector<std::string> args) {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array
    // rather than a pointer to a literal.
    char pattern[] = "/tmp/sivra-osc-e2e-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    data_home_ = pattern;

    int in_pipe[2], out_pipe[2];
    // O_CLOEXEC keeps every pipe end out of the child; only the dup2 copies at 0, 1 and 2 survive
    // exec. Closing to_child_ therefore reaches the child as end of input, and the child's exit
    // ends the reader's output.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);

    std::vector<std::string> env_text;
    // 14 is the length of "XDG_DATA_HOME=". Any inherited value is dropped so that the child sees
    // only the temporary directory.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env_text.emplace_back(*e);
    env_text.push_back("XDG_DATA_HOME=" + data_home_.string());
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp reports failure through its return value rather than errno, which is why rc is
    // passed to strerror.
    const int rc = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // The parent's copies of the child's pipe ends are already closed at this point, even when the
    // spawn failed.
    if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
    // Started last, once from_child_ is set, because the thread reads that descriptor straight
    // away.
    reader_ = std::thread([this] { read_loop(); });
}

// Order matters here: the child must be dead, so that its output end is closed, before the join
// can return. from_child_ is closed only after the join, so it cannot be pulled out from under a
// read in progress.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (to_child_ >= 0) ::close(to_child_);
    if (reader_.joinable()) reader_.join();
    if (from_child_ >= 0) ::close(from_child_);
    std::error_code ec;
    std::filesystem::remove_all(data_home_, ec);
}

// Output is split on '\n', without the newline. Text after the last newline when output ends is
// never stored as a line.
void ChildProcess::read_loop() {
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 means end of file; any read error other than EINTR also ends the loop.
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            {
                std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, nl));
            }
            pending.erase(0, nl + 1);
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void ChildProcess::send_line(const std::string& line) {
    const std::string out = line + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(to_child_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the child closed its input");
        done += static_cast<std::size_t>(n);
    }
}

// The line count is taken before sending, so an older answer that carries the same id is not
// matched. The trailing comma in the match keeps id 1 from matching a line for id 12.
std::string ChildProcess::call(int id, const std::string& cmd, std::chrono::milliseconds timeout) {
    const std::size_t from = line_count();
    send_line(R"({"id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"("})");
    auto answer = wait_for(R"({"id":)" + std::to_string(id) + ",", timeout, from);
    if (!answer) throw std::runtime_error("no answer to " + cmd);
    return *answer;
}

// The predicate rescans from `from` on every wake. The result is nullopt on a timeout, or when
// output has ended without a matching line.
std::optional<std::string> ChildProcess::wait_for(const std::string& fragment, std::chrono::milliseconds timeout,
                                                     std::size_t from, std::size_t* at) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
        for (std::size_t i = from; i < lines_.size(); ++i) {
            if (lines_[i].find(fragment) != std::string::npos) {
                found = lines_[i];
                if (at) *at = i;
                return true;
            }
        }
        return ended_;
    });
    return found;
}

// Counts lines that contain the fragment, not occurrences of it.
std::size_t ChildProcess::count(const std::string& fragment) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.find(fragment) != std::string::npos;
    return n;
}

std::size_t ChildProcess::line_count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::vector<std::string> ChildProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// A child killed by a signal gives 128 plus the signal number, as a shell reports it. On timeout
// the result is -1 and pid_ is kept, so the destructor still kills and reaps the child.
int ChildProcess::finish(std::chrono::milliseconds timeout) {
    ::close(to_child_);
    to_child_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

} // namespace sivra::osc_bridge::testing
