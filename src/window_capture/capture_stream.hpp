#pragma once
// The picture source of one capture run: a thread that reads the chosen window at the run's
// pace, scales it and stores it in the run's slot, counting every stored picture.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "window_capture/capture_frame_slot.hpp"
#include "window_capture/x11_display.hpp"

namespace sivra::window_capture::x11 {

struct StreamSettings {
    unsigned long window = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::chrono::nanoseconds interval{0};
};

class CaptureStream {
public:
    CaptureStream(std::shared_ptr<CaptureFrameSlot> slot, StreamSettings settings)
        : slot_(std::move(slot)), settings_(settings) {}
    ~CaptureStream() { (void)stop(); }

    // Opens the stream's own connection and starts delivering; the error text otherwise.
    std::optional<std::string> start();
    // Stops delivering and waits for the stream's thread.
    std::optional<std::string> stop();
    // Set once the stream's thread has ended by itself with an error (read by the loop).
    bool failed() const { return failed_.load(); }
    // The error; valid once failed() is true.
    const std::string& failure() const { return failure_; }

private:
    void deliver(DisplayConnection display);

    std::shared_ptr<CaptureFrameSlot> slot_;
    StreamSettings settings_;
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::string failure_; // written by the stream's thread before failed_ is set
    std::thread thread_;
};

} // namespace sivra::window_capture::x11
