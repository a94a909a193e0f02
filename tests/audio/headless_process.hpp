#pragma once
// sivra-headless as a child process: requests go to its standard input, every line it writes
// is collected with the time it arrived.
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

namespace sivra::testing {

class HeadlessProcess {
public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        std::string text;
        Clock::time_point at;
    };

    explicit HeadlessProcess(const std::filesystem::path& data_home);
    ~HeadlessProcess();
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    void send(const std::string& json_line);

    // Index of the first line at or after `from` that contains `text`, waiting up to `timeout`.
    std::optional<std::size_t> wait_for(const std::string& text, std::chrono::milliseconds timeout,
                                        std::size_t from = 0);
    std::optional<std::size_t> wait_for(const std::function<bool(const std::string&)>& match,
                                        std::chrono::milliseconds timeout, std::size_t from = 0);

    std::vector<Line> lines() const;
    std::size_t line_count() const;

private:
    void read_loop(int fd);

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Line> lines_;
};

} // namespace sivra::testing
