/*
 * Reads a window's pixels from the X server and scales them into a BGRA picture. grab checks the
 * window's size, then read_window fetches an image of exactly that size. It uses a shared-memory
 * image, reused while the size stays the same, or XGetImage once shared memory has failed.
 * scale_to_bgra then resamples the image by nearest neighbour. Each server call that can fail is
 * followed by XSync and a comparison of the connection's error count, so any error ends that grab
 * with no picture.
 */
#include "window_capture/x11_window_grabber.hpp"

#include <X11/Xutil.h>
#include <bit>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace sivra::window_capture::x11 {

WindowGrabber::WindowGrabber(const DisplayConnection& display, Window window)
    : display_(display), window_(window), use_shm_(XShmQueryExtension(display.get()) == True) {}

WindowGrabber::~WindowGrabber() { drop_shm_image(); }

void WindowGrabber::drop_shm_image() {
    if (!shm_image_) return;
    // The detach is synced first, so the server has let go of the segment before it is unmapped
    // here.
    XShmDetach(display_.get(), &shm_);
    XSync(display_.get(), False);
    XDestroyImage(shm_image_);
    shmdt(shm_.shmaddr);
    shm_image_ = nullptr;
}

bool WindowGrabber::make_shm_image(int width, int height, Visual* visual, unsigned depth) {
    Display* d = display_.get();
    shm_image_ = XShmCreateImage(d, visual, depth, ZPixmap, nullptr, &shm_, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height));
    if (!shm_image_) return false;
    // One segment per image, sized bytes_per_line x height: a 1920x1080 window at 32 bits per
    // pixel needs 7680 x 1080 = 8294400 bytes.
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(shm_image_->bytes_per_line) * shm_image_->height,
                        IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
        XDestroyImage(shm_image_);
        shm_image_ = nullptr;
        return false;
    }
    void* const mapped = shmat(shm_.shmid, nullptr, 0);
    if (mapped == reinterpret_cast<void*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        XDestroyImage(shm_image_);
        shm_image_ = nullptr;
        return false;
    }
    shm_.shmaddr = shm_image_->data = static_cast<char*>(mapped);
    shm_.readOnly = False;
    const auto errors_before = display_.error_count();
    // The server reports a failed attach asynchronously, so the result is judged only after XSync,
    // by comparing the error count.
    const bool attached = XShmAttach(d, &shm_) == True;
    XSync(d, False);
    // Marked for removal now: it goes away once both sides have detached.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!attached || display_.error_count() != errors_before) {
        // A server on another machine cannot share our memory.
        XDestroyImage(shm_image_);
        shmdt(shm_.shmaddr);
        shm_image_ = nullptr;
        return false;
    }
    return true;
}

XImage* WindowGrabber::read_window(int width, int height) {
    Display* d = display_.get();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window_, &attributes) || attributes.map_state != IsViewable) return nullptr;
    // grab passes the size it read just before this call; a window resized between the two queries
    // gives no picture this pass.
    if (attributes.width != width || attributes.height != height) return nullptr;
    if (use_shm_) {
        if (shm_image_ && (shm_image_->width != width || shm_image_->height != height)) drop_shm_image();
        // Any failure to set up shared memory turns it off for the rest of this grabber's life.
        if (!shm_image_ && !make_shm_image(width, height, attributes.visual, static_cast<unsigned>(attributes.depth)))
            use_shm_ = false;
    }
    const auto errors_before = display_.error_count();
    if (use_shm_) {
        const bool ok = XShmGetImage(d, window_, shm_image_, 0, 0, AllPlanes) == True;
        XSync(d, False);
        // The shared image belongs to the grabber and is reused on later grabs, so grab must not
        // destroy it.
        return ok && display_.error_count() == errors_before ? shm_image_ : nullptr;
    }
    XImage* image = XGetImage(d, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    XSync(d, False);
    if (image && display_.error_count() != errors_before) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

bool WindowGrabber::grab(std::uint32_t out_w, std::uint32_t out_h, std::vector<std::uint8_t>& out) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_.get(), window_, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return false;
    XImage* image = read_window(attributes.width, attributes.height);
    if (!image) return false;
    scale_to_bgra(*image, out_w, out_h, out);
    // Only images from XGetImage belong to the caller; the shared image stays for the next grab.
    if (image != shm_image_) XDestroyImage(image);
    return true;
}

namespace {
// Shift that brings the top of `mask` to bit 7, for reading one 8-bit channel out of a pixel.
int channel_shift(unsigned long mask) {
    // Mask 0xFF0000 has bit width 24, so the shift is 16. A 5-bit mask 0x1F gives -3, so channel
    // shifts left and 31 becomes 248. An empty mask gives 0.
    if (mask == 0) return 0;
    return (std::bit_width(mask) - 8);
}
std::uint8_t channel(unsigned long pixel, unsigned long mask, int shift) {
    const unsigned long v = pixel & mask;
    return static_cast<std::uint8_t>(shift >= 0 ? v >> shift : v << -shift);
}
} // namespace

void scale_to_bgra(const XImage& image, std::uint32_t out_w, std::uint32_t out_h, std::vector<std::uint8_t>& out) {
    out.assign(static_cast<std::size_t>(out_w) * out_h * 4, 0);
    const auto src_w = static_cast<std::uint64_t>(image.width);
    const auto src_h = static_cast<std::uint64_t>(image.height);
    std::vector<std::uint32_t> column(out_w);
    // Nearest-neighbour column table, computed once per picture: scaling 1280 source columns to
    // 1920, output column 1919 reads 1919 x 1280 / 1920 = 1279.
    for (std::uint32_t x = 0; x < out_w; ++x) column[x] = static_cast<std::uint32_t>(x * src_w / out_w);
    // With 32-bit little-endian pixels and these masks, each pixel already lies in memory as blue,
    // green, red, pad. It is copied whole, and only the fourth byte is overwritten with opaque
    // alpha.
    const bool direct = image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
                        image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
    const int rs = channel_shift(image.red_mask);
    const int gs = channel_shift(image.green_mask);
    const int bs = channel_shift(image.blue_mask);
    for (std::uint32_t y = 0; y < out_h; ++y) {
        const auto sy = static_cast<int>(y * src_h / out_h);
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * out_w * 4;
        if (direct) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(image.data + static_cast<std::ptrdiff_t>(sy) *
                                                                                      image.bytes_per_line);
            for (std::uint32_t x = 0; x < out_w; ++x) {
                std::memcpy(row + 4 * x, src + 4 * static_cast<std::size_t>(column[x]), 4);
                row[4 * x + 3] = 0xFF;
            }
            continue;
        }
        for (std::uint32_t x = 0; x < out_w; ++x) {
            // Any other layout is read pixel by pixel through its masks.
            const unsigned long p = XGetPixel(const_cast<XImage*>(&image), static_cast<int>(column[x]), sy);
            row[4 * x] = channel(p, image.blue_mask, bs);
            row[4 * x + 1] = channel(p, image.green_mask, gs);
            row[4 * x + 2] = channel(p, image.red_mask, rs);
            row[4 * x + 3] = 0xFF;
        }
    }
}

} // namespace sivra::window_capture::x11
