#pragma once
// The core's host without a display: commands arrive as JSON lines on standard input and
// answers and events leave as JSON lines on standard output. The main thread is the UI
// thread: it runs a plain task queue.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "main/app_handle.hpp"

namespace sivra::headless {

class HeadlessHost : public AppHandle, public std::enable_shared_from_this<HeadlessHost> {
public:
    void emit_all(std::string_view event, std::string payload_json) override;
    void post_to_ui(std::function<void()> task) override;
    std::vector<std::string> window_labels() override;
    bool request_close(const std::string& label) override;

    // Runs queued UI tasks until quit() is called.
    void run_ui_loop();
    void quit();

    // Handles one request line (UI thread).
    void handle_line(const std::string& line);

    // Blocks until every dispatched call has been answered, or `timeout_ms` passes.
    void wait_for_answers(int timeout_ms);

    // The close sequence of the window `main`: close request, then destruction.
    void close_main_window();

    static void write_line(const std::string& line);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    bool main_open_ = true;
    std::atomic<int> pending_{0};
};

} // namespace sivra::headless
