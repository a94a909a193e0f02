/*
 * Starts a child program with its stdin and its combined stdout and stderr on pipes, sends it
 * newline-terminated JSON requests with rising ids, and stores everything it prints as lines.
 * Reading happens only inside pump, which every waiting method calls with the time left, so lines_
 * grows only while a caller waits. wait_for_line scans from a given index, so lines read during
 * earlier waits are still found. Exit is detected by polling waitpid without blocking, and the
 * destructor closes stdin, gives the child about five seconds, then kills it. TempDir makes a
 * unique folder and deletes it with its contents on destruction.
 */
#pragma once
// Drives build/bin/sivra-headless: JSON request lines in, answer/event/log lines out.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sivra::test {

class HeadlessProcess {
public:
    // `env` entries are NAME=value, added to this process's environment.
    HeadlessProcess(const std::string& binary, std::vector<std::string> env) {
        // in carries requests to the child's stdin; out carries both its stdout and stderr back,
        // so log text and answers arrive interleaved in one stream.
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        // Child side: the child must close in[1], or it would hold a write end of its own stdin
        // and never see end of input when the parent closes to_child_.
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(in[1]);
            close(out[0]);
            // putenv keeps the given pointer instead of copying it, which holds here because env
            // lives until execl replaces the process image.
            for (auto& e : env) putenv(e.data());
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails; 127 then shows up as the exit status that finish
            // returns.
            _exit(127);
        }
        // Closing the parent's copy of out[1] lets read return 0 once the child's side of the pipe
        // is closed.
        close(in[0]);
        close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
    }

    ~HeadlessProcess() {
        close_input();
        if (pid_ > 0) {
            // Give it the time of its close sequence, then make sure it is gone.
            for (int i = 0; i < 50 && !exited(); ++i) usleep(100000);
            if (!exited()) {
                kill(pid_, SIGKILL);
                // Reaps the killed child so no zombie process remains.
                waitpid(pid_, nullptr, 0);
            }
        }
        if (from_child_ >= 0) close(from_child_);
    }

    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    // Sends one request and waits for its answer line.
    nlohmann::json call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        // Ids start at 1 and rise by one per call, so each answer can be paired with its request
        // among event and log lines.
        const int id = next_id_++;
        const std::string line = nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
        // A short write counts as a failure; a partly written request is never completed or
        // resent.
        if (write(to_child_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("write to sivra-headless failed");
        auto found = wait_for_line(
            [id](const std::string& l) {
                // Only lines starting with '{' are parsed, and parsing without exceptions turns
                // any other text into a discarded value that fails is_object.
                if (l.empty() || l[0] != '{') return false;
                auto j = nlohmann::json::parse(l, nullptr, false);
                return j.is_object() && j.contains("id") && j["id"] == id;
            },
            timeout);
        if (!found) throw std::runtime_error("no answer to " + cmd);
        return nlohmann::json::parse(*found);
    }

    // Waits until a line (new or already seen after `from`) matches.
    std::optional<std::string> wait_for_line(const std::function<bool(const std::string&)>& match,
                                             std::chrono::milliseconds timeout, std::size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Lines from index from onward are tested, including lines stored before this call; a
        // caller that saves lines().size() before acting matches only later output.
        std::size_t checked = from;
        for (;;) {
            for (; checked < lines_.size(); ++checked)
                if (match(lines_[checked])) return lines_[checked];
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            // With a zero timeout the stored lines are still checked once before nothing is
            // returned.
            if (left.count() <= 0) return std::nullopt;
            // pump waits at most the remaining milliseconds, so the loop wakes at the deadline
            // even when the child prints nothing.
            pump(static_cast<int>(left.count()));
        }
    }

    std::optional<std::string> wait_for_text(const std::string& text, std::chrono::milliseconds timeout,
                                             std::size_t from = 0) {
        return wait_for_line([&](const std::string& l) { return l.find(text) != std::string::npos; }, timeout, from);
    }

    // Reads whatever arrives within `ms`.
    void drain(int ms) {
        // Polls in 10 ms slices until ms have passed, so all output from that period lands in
        // lines_ even when nothing is waiting for it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) pump(10);
    }

    std::size_t count_lines_with(const std::string& text) const {
        std::size_t n = 0;
        // Counts lines, not occurrences: a line containing text twice adds one.
        for (auto& l : lines_) n += l.find(text) != std::string::npos;
        return n;
    }

    // The reference points into the live buffer and can be invalidated when a later pump appends.
    const std::vector<std::string>& lines() const { return lines_; }

    void close_input() {
        // Setting -1 makes repeated calls harmless, so finish and the destructor can both call it.
        if (to_child_ >= 0) close(to_child_);
        to_child_ = -1;
    }

    // Closes stdin and waits for the exit code.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        // Closing stdin is what asks the child to end; pumping meanwhile keeps the output pipe
        // drained so the child is not blocked writing to it.
        close_input();
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pump(50);
            if (exited()) return status_;
        }
        // -1 means the child was still running at the deadline; the destructor will then kill it.
        return -1;
    }

private:
    bool exited() {
        // done_ caches the result because waitpid reports a given child's exit only once.
        if (done_) return true;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            done_ = true;
            // A normal exit gives its exit code; death by a signal gives 128 plus the signal
            // number, e.g. SIGKILL (9) gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        return done_;
    }

    void pump(int ms) {
        pollfd p{from_child_, POLLIN, 0};
        // A timeout or a poll error returns without reading anything.
        if (poll(&p, 1, ms) <= 0) return;
        char buf[65536];
        const ssize_t n = read(from_child_, buf, sizeof buf);
        // At end of file poll keeps reporting the fd readable, so sleeping the whole slice keeps
        // the callers' loops from spinning.
        if (n <= 0) {
            usleep(static_cast<useconds_t>(ms) * 1000);
            return;
        }
        // A read can stop mid-line; partial_ keeps the tail until its newline arrives, and a last
        // line without a newline is never stored.
        partial_.append(buf, static_cast<std::size_t>(n));
        std::size_t pos;
        while ((pos = partial_.find('\n')) != std::string::npos) {
            // The newline itself is dropped; a carriage return before it would stay in the line.
            lines_.push_back(partial_.substr(0, pos));
            partial_.erase(0, pos + 1);
        }
    }

    // Positive only in the parent after a successful fork, which is what guards the wait in the
    // destructor.
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    int next_id_ = 1;
    // Set once the child has been reaped; status_ holds a real value only from then on.
    bool done_ = false;
    int status_ = -1;
    std::string partial_;
    // Every complete output line in arrival order; it only grows, so indices passed as from stay
    // valid.
    std::vector<std::string> lines_;
};

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the trailing XXXXXX in place and needs a writable buffer, hence the
        // std::string.
        std::string pattern = (std::filesystem::temp_directory_path() / "sivra-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace sivra::test
