/*
 * Runs the program named by SIVRA_HEADLESS_BIN as a child process. Its standard input is fed by
 * send(), and its standard output and error share one pipe. A reader thread, started by the
 * constructor, splits that pipe into timestamped lines under mutex_ and wakes waiters through
 * changed_. wait_for() scans those lines from a given index. The destructor closes input, reaps
 * the child and then joins the reader.
 */
#include "headless_process.hpp"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace sivra::testing {

HeadlessProcess::HeadlessProcess(const std::filesystem::path& data_home) {
    int in[2], out[2];
    // Both pipes are made before fork so the child inherits them: `in` carries requests to the
    // child and `out` carries everything it prints.
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // fd 0 reads requests, and fds 1 and 2 both write to the reply pipe, so error output is
        // collected as lines too, interleaved with normal output.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // The original pipe fds are closed after dup2; a child still holding in[1] would never see
        // end of input when the parent closes its copy.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        // Set only in the child after fork, so the test process's own environment keeps its value.
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        execl(SIVRA_HEADLESS_BIN, SIVRA_HEADLESS_BIN, static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit leaves without running atexit handlers or flushing
        // stdio buffers copied by fork, and the reader then sees end of file.
        _exit(127);
    }
    // Closing out[1] in the parent leaves the child as the only writer, so read_loop sees end of
    // file once the child exits.
    close(in[0]);
    close(out[1]);
    stdin_fd_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { read_loop(fd); });
}

HeadlessProcess::~HeadlessProcess() {
    if (stdin_fd_ >= 0) close(stdin_fd_); // end of input: the host closes and exits
    int status = 0;
    // Polls every 20 ms for up to 10 s, then sends SIGKILL and reaps with a blocking waitpid, so a
    // child that ignores end of input still ends.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Joined only after the child is reaped, by which time its end of the reply pipe is closed and
    // read_loop has left.
    if (reader_.joinable()) reader_.join();
}

void HeadlessProcess::read_loop(int fd) {
    std::string pending;
    char buf[8192];
    // Bytes pile up in `pending` and are cut at each newline; reading "a\nb" records "a" and keeps
    // "b" until its newline arrives, and all lines from one read share one arrival time.
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // End of file or a read error ends the loop; text after the last newline is never
        // recorded.
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t pos;
        std::lock_guard lock(mutex_);
        while ((pos = pending.find('\n')) != std::string::npos) {
            lines_.push_back({pending.substr(0, pos), Clock::now()});
            pending.erase(0, pos + 1);
        }
        // Notifies after every read, even without a full line; waiters rescan and wait again.
        changed_.notify_all();
    }
    close(fd);
}

void HeadlessProcess::send(const std::string& json_line) {
    // The request goes out in a single write and a short write throws.
    const std::string line = json_line + "\n";
    if (write(stdin_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("write to sivra-headless failed");
}

std::optional<std::size_t> HeadlessProcess::wait_for(const std::string& text, std::chrono::milliseconds timeout,
                                                     std::size_t from) {
    return wait_for([&](const std::string& l) { return l.find(text) != std::string::npos; }, timeout, from);
}

std::optional<std::size_t> HeadlessProcess::wait_for(const std::function<bool(const std::string&)>& match,
                                                     std::chrono::milliseconds timeout, std::size_t from) {
    // The deadline is fixed once, so wakeups that bring no match do not extend the total wait.
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    // `i` carries over between wakeups, so lines already checked are not tested again; the
    // predicate runs with mutex_ held.
    std::size_t i = from;
    for (;;) {
        for (; i < lines_.size(); ++i)
            if (match(lines_[i].text)) return i;
        // After a timeout one last scan catches lines appended just before it; nullopt only when
        // nothing from `from` on matched.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; i < lines_.size(); ++i)
                if (match(lines_[i].text)) return i;
            return std::nullopt;
        }
    }
}

std::vector<HeadlessProcess::Line> HeadlessProcess::lines() const {
    std::lock_guard lock(mutex_);
    // A copy taken under the lock, so the caller can read it while the reader keeps appending.
    return lines_;
}

std::size_t HeadlessProcess::line_count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

} // namespace sivra::testing
