/*
 * Resets the log, installs it into a fresh TempDir and registers an observer that appends each
 * written line under a mutex, so tests can count lines containing a given text. The destructor
 * removes the observer before resetting, and dir_ is destroyed after that, deleting the folder.
 */
#pragma once
// Installs the log into a temporary folder and keeps every line written, for assertions.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "support/headless_process.hpp"
#include "platform/log.hpp"

namespace sivra::test {

class LogCapture {
public:
    LogCapture() {
        log::reset_for_tests();
        // dir_ is constructed before the constructor body runs, so its folder exists when the log
        // is installed there.
        log::install({dir_.path(), "test.log", 40000, false});
        log::set_observer([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() {
        // Cleared first so no callback reaches lines_ or mutex_ after this object is gone.
        log::set_observer(nullptr);
        log::reset_for_tests();
    }

    std::size_t count(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(
            lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        // Returns a copy so the caller can use it without holding the lock.
        return lines_;
    }

private:
    TempDir dir_;
    // mutable so the const count and lines can lock it while the observer appends.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace sivra::test
