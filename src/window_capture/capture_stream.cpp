#include "window_capture/capture_stream.hpp"

#include <limits>
#include <string>
#include <system_error>

#include "main/process_state.hpp"
#include "window_capture/x11_window_grabber.hpp"

namespace sivra::window_capture::x11 {

std::optional<std::string> CaptureStream::start() {
    if (settings_.width == 0 || settings_.height == 0)
        return std::string("the output size must be at least 1x1");
    // The sender takes rows of at most INT_MAX bytes and at most INT_MAX rows; within that,
    // width x height x 4 also fits the picture's size arithmetic.
    constexpr auto kMaxRows = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (settings_.width > kMaxRows / 4 || settings_.height > kMaxRows)
        return "the output size " + std::to_string(settings_.width) + "x" + std::to_string(settings_.height) +
               " is larger than a frame can be";
    std::string error;
    auto display = DisplayConnection::open(error);
    if (!display) return error;
    XWindowAttributes attributes;
    const auto errors_before = display->error_count();
    const bool known = XGetWindowAttributes(display->get(), settings_.window, &attributes) != 0;
    XSync(display->get(), False);
    if (!known || display->error_count() != errors_before) return std::string("the window is gone");
    running_.store(true);
    try {
        thread_ = std::thread([this, d = std::move(*display)]() mutable {
            try {
                deliver(std::move(d));
            } catch (const std::exception& e) {
                failure_ = e.what();
                failed_.store(true);
            }
        });
    } catch (const std::system_error& e) {
        running_.store(false);
        return std::string("the stream thread could not start: ") + e.what();
    }
    return std::nullopt;
}

std::optional<std::string> CaptureStream::stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
    return std::nullopt;
}

void CaptureStream::deliver(DisplayConnection display) {
    WindowGrabber grabber(display, settings_.window);
    auto next = std::chrono::steady_clock::now();
    while (running_.load()) {
        Picture picture;
        // A window that cannot be read at the moment (unmapped, resizing, gone) gives no picture.
        if (grabber.grab(settings_.width, settings_.height, picture.bgra)) {
            picture.width = settings_.width;
            picture.height = settings_.height;
            slot_->store(std::move(picture));
            NATIVE_CAPTURE_FRAME_COUNT.fetch_add(1, std::memory_order_relaxed);
        }
        next += settings_.interval;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now; // never try to catch up on missed passes
        // Sleep in short steps so that stop() does not wait for a slow pace.
        while (running_.load() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(next - std::chrono::steady_clock::now(),
                                                                           std::chrono::milliseconds(20)));
    }
}

} // namespace sivra::window_capture::x11
