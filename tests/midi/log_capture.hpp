#pragma once
// Installs the log into a temporary folder for one test and keeps every line written.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/log.hpp"

namespace sivra::midi::testing {

class LogCapture {
public:
    LogCapture() {
        folder_ = std::filesystem::temp_directory_path() / ("sivra-midi-log-" + std::to_string(::getpid()));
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

    // The messages logged under the MIDI target at `level` ("INFO", "WARN", "ERROR"), in order.
    std::vector<std::string> midi(const std::string& level = "INFO") const {
        const std::string tag = "[tavrilume_sivra::midi][" + level + "] ";
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& line : lines_)
            if (auto at = line.find(tag); at != std::string::npos) out.push_back(line.substr(at + tag.size()));
        return out;
    }

    bool has(const std::string& message, const std::string& level = "INFO") const {
        const auto all = midi(level);
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    bool wait_for(const std::string& message, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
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

} // namespace sivra::midi::testing
