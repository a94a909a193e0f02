#include "window_capture/x11_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace sivra::window_capture::x11 {
namespace {
// Recursive: a connection is closed under it, and closing may report a last error to
// on_x_error on the same thread.
std::recursive_mutex g_mutex;
std::map<Display*, std::uint64_t> g_errors; // our connections and their error counts
XErrorHandler g_previous = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(g_mutex);
        auto it = g_errors.find(display);
        if (it != g_errors.end()) {
            it->second += 1;
            return 0;
        }
    }
    return g_previous ? g_previous(display, event) : 0;
}

void install_handler_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        g_previous = XSetErrorHandler(on_x_error);
    });
}

std::optional<std::string> property_text(Display* d, Window w, Atom property, Atom type) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual_type, &actual_format, &items, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<std::string> text;
    if (actual_type != None && actual_format == 8) text = std::string(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    return text;
}

std::optional<std::string> title_of(Display* d, Window w) {
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (auto t = property_text(d, w, net_wm_name, utf8)) return t;
    return property_text(d, w, XA_WM_NAME, AnyPropertyType);
}

// The first window at or below `w` (depth-first, a few levels) that has a title.
std::optional<WindowEntry> titled_window(Display* d, Window w, int depth) {
    if (auto t = title_of(d, w)) return WindowEntry{w, t};
    if (depth == 0) return std::nullopt;
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root_return, &parent, &children, &n)) return std::nullopt;
    std::optional<WindowEntry> found;
    for (unsigned int i = n; i-- > 0 && !found;) found = titled_window(d, children[i], depth - 1);
    if (children) XFree(children);
    return found;
}
} // namespace

std::optional<DisplayConnection> DisplayConnection::open(std::string& error) {
    install_handler_once();
    const char* name = std::getenv("DISPLAY");
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        error = std::string("cannot open X display ") + (name && *name ? name : "(DISPLAY is not set)");
        return std::nullopt;
    }
    std::lock_guard lock(g_mutex);
    g_errors[d] = 0;
    return DisplayConnection(d);
}

DisplayConnection::DisplayConnection(DisplayConnection&& other) noexcept : display_(other.display_) {
    other.display_ = nullptr;
}

DisplayConnection::~DisplayConnection() {
    if (!display_) return;
    // Closed and forgotten in one step: a connection opened meanwhile on another thread may
    // get the same address, and must not lose its entry (its errors would end the process).
    std::lock_guard lock(g_mutex);
    XCloseDisplay(display_);
    g_errors.erase(display_);
}

std::uint64_t DisplayConnection::error_count() const {
    std::lock_guard lock(g_mutex);
    auto it = g_errors.find(display_);
    return it == g_errors.end() ? 0 : it->second;
}

std::vector<WindowEntry> DisplayConnection::list_windows() const {
    std::vector<WindowEntry> out;
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &n)) return out;
    // XQueryTree lists bottom to top; the front window comes first here.
    for (unsigned int i = n; i-- > 0;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        auto entry = titled_window(display_, children[i], 3);
        out.push_back(entry ? *entry : WindowEntry{children[i], std::nullopt});
    }
    if (children) XFree(children);
    return out;
}

} // namespace sivra::window_capture::x11
