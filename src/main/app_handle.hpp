#pragma once
// What commands and workers may do with the running application. The WebKitGTK shell and
// the headless host each implement it; the core never sees which one it runs under.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sivra {

class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Sends an event to every window. `payload_json` is a complete JSON value, passed
    // through as written (key order and number forms are kept). Callable from any thread.
    virtual void emit_all(std::string_view event, std::string payload_json) = 0;

    // Runs `task` on the UI thread. Callable from any thread.
    virtual void post_to_ui(std::function<void()> task) = 0;

    // Labels of the open windows. UI thread only.
    virtual std::vector<std::string> window_labels() = 0;

    // Queues a close request for a window; returns false when it could not be queued.
    // UI thread only.
    virtual bool request_close(const std::string& label) = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

} // namespace sivra
