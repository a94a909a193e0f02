/*
 * Drives the core from standard input and output without a display. Each request line is parsed
 * under a depth limit, checked for shape and dispatched with a reply closure that writes one
 * answer line and lowers a count of open calls, which wait_for_answers polls. Posted tasks pass
 * through a mutex-guarded deque to the thread inside run_ui_loop.
 */
#include "headless/headless_host.hpp"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "main/bounded_json.hpp"
#include "main/dispatcher.hpp"
#include "main/lifecycle.hpp"

namespace sivra::headless {

void HeadlessHost::write_line(const std::string& line) {
    // One fwrite per line: stdio's own lock keeps it whole beside the log's lines.
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void HeadlessHost::emit_all(std::string_view event, std::string payload_json) {
    // The event `ready` with payload `{}` gives {"event":"ready","payload":{}}; the payload is
    // spliced in as written.
    write_line(R"({"event":)" + nlohmann::json(std::string(event)).dump() + R"(,"payload":)" + payload_json + "}");
}

void HeadlessHost::post_to_ui(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

std::vector<std::string> HeadlessHost::window_labels() {
    if (main_open_) return {"main"};
    return {};
}

bool HeadlessHost::request_close(const std::string& label) { return label == "main" && main_open_; }

void HeadlessHost::run_ui_loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
            // Returns only once quit is set and the queue is empty, so queued tasks still run
            // after quit().
            if (tasks_.empty() && quit_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void HeadlessHost::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
}

void HeadlessHost::handle_line(const std::string& line) {
    // Blank lines get no answer.
    if (line.find_first_not_of(" \t\r") == std::string::npos) return;
    main::BoundedJson parsed = main::parse_bounded_json(line);
    if (parsed.too_deep) {
        std::string id = "null";
        // Only a primitive id from the cut tree is echoed; otherwise the id is null.
        if (parsed.value.is_object())
            if (auto it = parsed.value.find("id"); it != parsed.value.end() && it->is_primitive()) id = it->dump();
        write_line(R"({"id":)" + id + R"(,"err":)" + nlohmann::json(main::too_deep_message()).dump() + "}");
        return;
    }
    nlohmann::json request = std::move(parsed.value);
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        write_line(R"({"id":null,"err":"request must be a JSON object with a string \"cmd\""})");
        return;
    }
    const std::string id = request.contains("id") ? request["id"].dump() : "null";
    // This check comes first because value() below throws on a present key of another type rather
    // than falling back to main.
    if (request.contains("window") && !request["window"].is_string()) {
        write_line(R"({"id":)" + id + R"(,"err":"request \"window\" must be a string"})");
        return;
    }
    main::CommandCall call;
    call.name = request["cmd"].get<std::string>();
    call.args = request.value("args", nlohmann::json::object());
    call.window_label = request.value("window", std::string("main"));
    // Counted before dispatch so wait_for_answers cannot see zero before this call is answered.
    pending_.fetch_add(1);
    auto self = shared_from_this();
    call.reply = [self, id](CommandAnswer answer) {
        if (answer.ok)
            write_line(R"({"id":)" + id + R"(,"ok":)" + answer.body + "}");
        else
            write_line(R"({"id":)" + id + R"(,"err":)" + nlohmann::json(answer.body).dump() + "}");
        self->pending_.fetch_sub(1);
    };
    const std::string name = call.name;
    if (!main::invoke_handler(self, std::move(call))) {
        // No handler took the name, so the error line is written here and the count is given back.
        write_line(R"({"id":)" + id + R"(,"err":)" + nlohmann::json(main::command_not_found(name)).dump() + "}");
        pending_.fetch_sub(1);
    }
}

void HeadlessHost::wait_for_answers(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Polls every 5 ms, so 10000 ms allows about 2000 checks.
    while (pending_.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void HeadlessHost::close_main_window() {
    if (!main_open_) return;
    main::on_window_event(*this, "main", main::WindowEvent::CloseRequested);
    // Cleared between the two events, so main is still listed during the close request but not
    // during destruction.
    main_open_ = false;
    main::on_window_event(*this, "main", main::WindowEvent::Destroyed);
}

} // namespace sivra::headless
