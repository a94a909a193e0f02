// Captures what a window shows from the moment it is mapped, for the application tests that
// check what the performer sees first. Prints "ready" once it watches the screen; then waits for
// a top-level window whose name contains <name> to be mapped and, from that MapNotify on,
// captures the screen area the window covers every few milliseconds, until it reads "stop" on
// its standard input. Then it prints one JSON line: whether the window was mapped, the number of
// captures, the first and last capture's time after the map, the brightest capture and every
// capture's mean luminance (0-255), and ends.
//
//   sivra-map-capture <name>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

using Clock = std::chrono::steady_clock;

// Every second pixel of every second row: enough for a mean, and four times fewer reads.
constexpr int kStep = 2;
constexpr int kPaceMs = 5;

// A capture of a window that is going away (or a rectangle X refuses) is skipped, not fatal.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The toolkit stores the title as UTF-8 or compound text, not as the STRING XFetchName reads;
// an ASCII name is found in the raw bytes of any of them.
bool name_matches(Display* d, Window w, const std::string& wanted) {
    XTextProperty name{};
    if (!XGetWMName(d, w, &name) || !name.value) return false;
    const std::string text(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return text.find(wanted) != std::string::npos;
}

int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's rectangle on the screen, cut to the screen (the application asks for a window
// larger than the test display, and X gives no image of what lies beyond the screen).
bool visible_rect(Display* d, Window w, Rect& out) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    Window child = 0;
    int rx = 0, ry = 0;
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child)) return false;
    const int sw = DisplayWidth(d, DefaultScreen(d));
    const int sh = DisplayHeight(d, DefaultScreen(d));
    const int x0 = std::max(rx, 0), y0 = std::max(ry, 0);
    const int x1 = std::min(rx + a.width, sw), y1 = std::min(ry + a.height, sh);
    if (x1 <= x0 || y1 <= y0) return false;
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// The whole screen through shared memory (no copy through the socket, so the X server, which
// draws the application too, is kept busy as little as possible).
class ScreenGrab {
public:
    explicit ScreenGrab(Display* d) : d_(d) {
        const int screen = DefaultScreen(d);
        image_ = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                 nullptr, &shm_, static_cast<unsigned>(DisplayWidth(d, screen)),
                                 static_cast<unsigned>(DisplayHeight(d, screen)));
        if (!image_) return;
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line * image_->height),
                            IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        attached_ = XShmAttach(d, &shm_);
        XSync(d, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~ScreenGrab() {
        if (attached_) XShmDetach(d_, &shm_);
        if (image_) {
            shmdt(shm_.shmaddr);
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    // Mean luminance (Rec. 601 weights) of what the window shows on the screen.
    bool mean_luminance(Window w, double& mean) {
        Rect r;
        if (!attached_ || !visible_rect(d_, w, r)) return false;
        if (!XShmGetImage(d_, DefaultRootWindow(d_), image_, 0, 0, AllPlanes)) return false;
        const int rs = shift_of(image_->red_mask), gs = shift_of(image_->green_mask), bs = shift_of(image_->blue_mask);
        const unsigned long rm = image_->red_mask >> rs, gm = image_->green_mask >> gs, bm = image_->blue_mask >> bs;
        double total = 0;
        long count = 0;
        for (int y = r.y; y < r.y + r.height; y += kStep) {
            for (int x = r.x; x < r.x + r.width; x += kStep) {
                const unsigned long p = XGetPixel(image_, x, y);
                const double red = 255.0 * static_cast<double>((p >> rs) & rm) / static_cast<double>(rm);
                const double green = 255.0 * static_cast<double>((p >> gs) & gm) / static_cast<double>(gm);
                const double blue = 255.0 * static_cast<double>((p >> bs) & bm) / static_cast<double>(bm);
                total += 0.299 * red + 0.587 * green + 0.114 * blue;
                ++count;
            }
        }
        mean = count ? total / static_cast<double>(count) : 0;
        return true;
    }

private:
    Display* d_;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
};

// Whether a line waits on the input, looking for at most `ms`: the pace of the captures, so that
// they leave the X server time to draw what they capture.
bool stdin_has_line(int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sivra-map-capture <window name>\n");
        return 2;
    }
    const std::string wanted = argv[1];
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "sivra-map-capture: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);

    // Waits on the X connection and the input at once: a "stop" before any map ends the wait.
    Window window = 0;
    std::string line;
    while (!window) {
        while (!window && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && name_matches(d, e.xmap.window, wanted)) window = e.xmap.window;
        }
        if (window) break;
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents) {
            std::printf("{\"captures\":0,\"mapped\":false,\"series\":[]}\n");
            return 0;
        }
    }
    const auto mapped = Clock::now();
    const auto since_map = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - mapped).count();
    };

    ScreenGrab grab(d);
    std::vector<std::pair<double, double>> series;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        if (stdin_has_line(kPaceMs)) {
            if (!std::getline(std::cin, line)) return 0;
            if (line == "stop") break;
        }
        double mean = 0;
        const double at = since_map();
        if (grab.mean_luminance(window, mean)) series.emplace_back(at, mean);
    }

    std::size_t brightest = 0;
    for (std::size_t i = 1; i < series.size(); ++i)
        if (series[i].second > series[brightest].second) brightest = i;
    std::printf("{\"captures\":%zu,\"mapped\":true", series.size());
    if (!series.empty())
        std::printf(",\"firstMs\":%.1f,\"lastMs\":%.1f,\"brightest\":{\"ms\":%.1f,\"mean\":%.1f}", series.front().first,
                    series.back().first, series[brightest].first, series[brightest].second);
    std::printf(",\"series\":[");
    for (std::size_t i = 0; i < series.size(); ++i)
        std::printf("%s[%.1f,%.1f]", i ? "," : "", series[i].first, series[i].second);
    std::printf("]}\n");
    std::fflush(stdout);

    XCloseDisplay(d);
    return 0;
}
