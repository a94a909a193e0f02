#pragma once
// A capture run's own connection to the X server. Xlib's default error handler ends the
// process; errors on our connections (a window closed while we read it) are recorded
// instead, and errors on other connections (the shell's toolkit) go to the handler that was
// there before.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "window_capture/window_choice.hpp"

namespace sivra::window_capture::x11 {

class DisplayConnection {
public:
    // Opens $DISPLAY; `error` says why when it cannot.
    static std::optional<DisplayConnection> open(std::string& error);

    DisplayConnection(DisplayConnection&& other) noexcept;
    DisplayConnection& operator=(DisplayConnection&&) = delete;
    ~DisplayConnection();

    Display* get() const { return display_; }

    // Errors the server reported on this connection so far (the caller syncs first).
    std::uint64_t error_count() const;

    // The viewable top-level windows, front to back, each with its title (_NET_WM_NAME, else
    // WM_NAME) and the window that carries it (a window manager's frame holds the client).
    std::vector<WindowEntry> list_windows() const;

private:
    explicit DisplayConnection(Display* d) : display_(d) {}
    Display* display_;
};

} // namespace sivra::window_capture::x11
