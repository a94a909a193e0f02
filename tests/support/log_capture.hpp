#pragma once
// Installs the process log into a temporary folder of its own for one test and keeps every line
// written, for assertions and for waiting on a line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/log.hpp"

namespace sivra::test {

class LogCapture {
public:
    LogCapture() {
        static std::atomic<int> made{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("sivra-test-log-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
        log::reset_for_tests();
        (void)log::install({folder_, "test.log", 40000, false});
        log::set_observer([this](const std::string& line) {
            {
                std::lock_guard lock(mutex_);
                lines_.push_back(line);
            }
            changed_.notify_all();
        });
    }
    ~LogCapture() {
        log::set_observer(nullptr);
        log::reset_for_tests();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The lines that contain `text`, in order.
    std::vector<std::string> containing(const std::string& text) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
    std::size_t count(const std::string& text) const { return containing(text).size(); }

    // The messages logged under `target` at `level` ("INFO", "WARN", "ERROR"), without the line's
    // prefix, in order.
    std::vector<std::string> messages(const std::string& target, const std::string& level) const {
        const std::string tag = "[" + target + "][" + level + "] ";
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& line : lines_)
            if (auto at = line.find(tag); at != std::string::npos) out.push_back(line.substr(at + tag.size()));
        return out;
    }

    // Waits until a line ends with `message`.
    bool wait_for_ending(const std::string& message, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) {
                return l.size() >= message.size() && l.compare(l.size() - message.size(), message.size(), message) == 0;
            });
        });
    }

private:
    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

} // namespace sivra::test
