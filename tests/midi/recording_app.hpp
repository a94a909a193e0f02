#pragma once
// An application handle that records every event, for tests that call the MIDI module
// directly.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "main/app_handle.hpp"

namespace sivra::midi::testing {

class RecordingApp : public AppHandle {
public:
    void emit_all(std::string_view event, std::string payload_json) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({std::string(event), std::move(payload_json)});
        }
        changed_.notify_all();
    }
    void post_to_ui(std::function<void()> task) override { task(); }
    std::vector<std::string> window_labels() override { return {"main"}; }
    bool request_close(const std::string&) override { return true; }

    // Payloads of the events named `event`, in emission order.
    std::vector<std::string> payloads(const std::string& event) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : events_)
            if (e.name == event) out.push_back(e.payload);
        return out;
    }

    // Waits until at least `count` events named `event` have arrived.
    bool wait_for(const std::string& event, std::size_t count,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& e : events_) n += e.name == event;
            return n >= count;
        });
    }

private:
    struct Event {
        std::string name;
        std::string payload;
    };
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

} // namespace sivra::midi::testing
