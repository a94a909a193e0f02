#pragma once
// Reads one window's pixels and scales them to the output size as packed BGRA with alpha 255
// (X leaves the fourth byte of a 32-bit pixel undefined). Uses a shared-memory image when the
// server offers it, plain XGetImage otherwise.
#include <cstdint>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "window_capture/x11_display.hpp"

namespace sivra::window_capture::x11 {

class WindowGrabber {
public:
    WindowGrabber(const DisplayConnection& display, Window window);
    ~WindowGrabber();
    WindowGrabber(const WindowGrabber&) = delete;
    WindowGrabber& operator=(const WindowGrabber&) = delete;

    // False when the window cannot be read now (unmapped, gone); the picture is then unchanged.
    bool grab(std::uint32_t out_width, std::uint32_t out_height, std::vector<std::uint8_t>& out);

    bool uses_shared_memory() const { return use_shm_; }

private:
    XImage* read_window(int width, int height);
    bool make_shm_image(int width, int height, Visual* visual, unsigned depth);
    void drop_shm_image();

    const DisplayConnection& display_;
    Window window_;
    bool use_shm_;
    XImage* shm_image_ = nullptr;
    XShmSegmentInfo shm_{};
};

// Nearest-neighbour scale of an X image to out_w x out_h packed BGRA, alpha 255.
void scale_to_bgra(const XImage& image, std::uint32_t out_w, std::uint32_t out_h, std::vector<std::uint8_t>& out);

} // namespace sivra::window_capture::x11
