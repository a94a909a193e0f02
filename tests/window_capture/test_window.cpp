/*
 * Opens the default X display, maps a titled window, waits for its first Expose event so drawing
 * lands on a shown window, paints it, and syncs before returning; the destructor destroys the
 * window and closes the display.
 */
#include "test_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdexcept>

namespace sivra::test {

struct TestWindow::Impl {
    Display* display = nullptr;
    Window window = 0;
};

TestWindow::TestWindow(const std::string& title, int width, int height) : impl_(std::make_unique<Impl>()) {
    Display* d = impl_->display = XOpenDisplay(nullptr);
    if (!d) throw std::runtime_error("no X display");
    const int screen = DefaultScreen(d);
    Window w = impl_->window = XCreateSimpleWindow(d, RootWindow(d, screen), 10, 10, static_cast<unsigned>(width),
                                                   static_cast<unsigned>(height), 0, 0, 0x000000);
    XStoreName(d, w, title.c_str());
    XSelectInput(d, w, ExposureMask);
    XMapRaised(d, w);
    XEvent event;
    do {
        XNextEvent(d, &event);
    } while (event.type != Expose);
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, 0xFF0000);
    XFillRectangle(d, w, gc, 0, 0, static_cast<unsigned>(width / 2), static_cast<unsigned>(height));
    XSetForeground(d, gc, 0x0000FF);
    // The right half starts at width / 2 and takes width - width / 2 pixels, so odd widths leave
    // no gap: width 5 gives 2 red and 3 blue columns.
    XFillRectangle(d, w, gc, width / 2, 0, static_cast<unsigned>(width - width / 2), static_cast<unsigned>(height));
    XFreeGC(d, gc);
    XSync(d, False);
}

TestWindow::~TestWindow() {
    XDestroyWindow(impl_->display, impl_->window);
    XCloseDisplay(impl_->display);
}

} // namespace sivra::test
