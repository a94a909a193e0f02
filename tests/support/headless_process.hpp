#pragma once
// Runs sivra-headless as a child process: requests go to its standard input as JSON lines,
// and every line it prints (answers, events, log lines) is collected for the test to wait on.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace sivra::test {

struct HeadlessOptions {
    std::filesystem::path executable = SIVRA_HEADLESS_PATH;
    std::filesystem::path working_dir;                 // default: a fresh temp folder
    std::map<std::string, std::string> env;            // added to (or replacing in) the environment
};

class HeadlessProcess {
public:
    explicit HeadlessProcess(HeadlessOptions options = {});
    ~HeadlessProcess();
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    // Sends a command and waits for its answer line ({"id":N,"ok":..} or {"id":N,"err":..}).
    nlohmann::json call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void send_raw(const std::string& line);

    // Waits for a printed line (from `from` on) that satisfies `pred`; returns its index.
    std::optional<std::size_t> wait_for(const std::function<bool(const std::string&)>& pred,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                        std::size_t from = 0);
    std::optional<std::size_t> wait_for_text(const std::string& text,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                             std::size_t from = 0);

    // Closes standard input and waits for the exit status (-1 on timeout).
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    std::vector<std::string> lines() const;
    // Log lines only, without their date/time prefix: "[target][LEVEL] message".
    std::vector<std::string> log_messages() const;
    std::vector<nlohmann::json> events(const std::string& name) const;
    pid_t pid() const { return pid_; }
    const std::filesystem::path& data_home() const { return data_home_; }
    std::filesystem::path log_file() const;

private:
    void reader();
    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int next_id_ = 1;
    std::filesystem::path data_home_;
    std::thread reader_thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    bool eof_ = false;
};

// A fresh, empty temp folder removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace sivra::test
