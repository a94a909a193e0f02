/*
 * Installs the program's log once, through a gtest global environment, into a per-process
 * temporary folder, and registers an observer that keeps only lines carrying the bridge's target,
 * rewritten as level then message, in a mutex-guarded vector. bridge_lines, clear_lines and logged
 * read, empty or search that vector under the same lock, and TearDown removes the observer before
 * resetting the log and deleting the folder.
 */
#include "log_capture.hpp"

#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/log.hpp"

namespace sivra::osc_bridge::testing {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;

class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The process id keeps test programs that run at the same time from sharing a folder.
        folder_ = std::filesystem::temp_directory_path() / ("sivra-osc-test-" + std::to_string(::getpid()));
        log::Config config;
        config.folder = folder_;
        config.file_name = "test.log";
        config.to_stdout = false;
        ASSERT_FALSE(log::install(config).has_value());
        log::set_observer([](const std::string& line) {
            static const std::string kTarget = "[tavrilume_sivra::osc_bridge][";
            const auto at = line.find(kTarget);
            if (at == std::string::npos) return;
            const auto level_start = at + kTarget.size();
            const auto level_end = line.find("] ", level_start);
            std::lock_guard lock(g_mutex);
            // For example a line holding "[tavrilume_sivra::osc_bridge][INFO] [OSC Bridge] up" is
            // kept as "INFO [OSC Bridge] up".
            g_lines.push_back(line.substr(level_start, level_end - level_start) + " " + line.substr(level_end + 2));
        });
    }
    void TearDown() override {
        log::set_observer(nullptr);
        log::reset_for_tests();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    std::filesystem::path folder_;
};

[[maybe_unused]] auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

} // namespace

std::vector<std::string> bridge_lines() {
    std::lock_guard lock(g_mutex);
    return g_lines;
}

void clear_lines() {
    std::lock_guard lock(g_mutex);
    g_lines.clear();
}

bool logged(const std::string& fragment) {
    std::lock_guard lock(g_mutex);
    for (const auto& line : g_lines)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace sivra::osc_bridge::testing
