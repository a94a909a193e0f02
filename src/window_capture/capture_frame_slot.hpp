#pragma once
// The one-picture hand-over between a capture run's stream and its loop: a new picture
// replaces one not yet taken, so only the newest waits. The lock is held only to swap.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace sivra::window_capture {

struct Picture {
    std::vector<std::uint8_t> bgra; // rows of width x 4 bytes, no padding
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class CaptureFrameSlot {
public:
    void store(Picture picture) {
        std::lock_guard lock(mutex_);
        picture_ = std::move(picture);
    }
    std::optional<Picture> take() {
        std::lock_guard lock(mutex_);
        std::optional<Picture> out = std::move(picture_);
        picture_.reset();
        return out;
    }

private:
    std::mutex mutex_;
    std::optional<Picture> picture_;
};

} // namespace sivra::window_capture
