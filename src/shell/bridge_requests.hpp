#pragma once
// Requests that pages post to the host bridge: commands, host operations, emitted events
// and event subscriptions. Every request with an id from one of the application's own pages
// gets exactly one answer; a request from any other page gets none.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/app_context.hpp"
#include "main/dispatcher.hpp"
#include "platform/log_budget.hpp"

namespace sivra::shell {

class ShellApp;
class WebWindow;

// What one request can reach: the window that posted it and, through it, the rest of the
// application. In the application a shell window stands behind it.
class BridgePeer {
public:
    virtual ~BridgePeer() = default;

    virtual const std::string& label() const = 0;
    // The address of the window's top page. WebKitGTK hands a script message over without the
    // frame that posted it, so the top page answers for every frame of the window; the
    // navigation policy keeps frames of other origins out of it.
    virtual std::string page_url() const = 0;
    virtual const std::vector<std::string>& own_origins() const = 0;
    virtual const main::Capability& capability() const = 0;

    // The answer channel of request `id`: callable from any thread, delivers only to the
    // document that asked.
    virtual std::function<void(CommandAnswer)> answer_channel(std::int64_t id) = 0;
    // Hands the call to the program's commands; false, with the call unanswered, when none
    // has that name.
    virtual bool invoke(main::CommandCall call) = 0;
    // A host operation whose capability and page checks have passed.
    virtual CommandAnswer run_operation(std::string_view area, std::string_view op, const nlohmann::json& args) = 0;
    virtual void subscribe(const std::string& event) = 0;
    virtual void unsubscribe(const std::string& event) = 0;
    virtual void emit_all(const std::string& event, std::string payload_json) = 0;
};

// UI thread. `message` is the JSON text the page posted. A page that is not one of the
// application's own learns nothing from the bridge, not even that it refused: its request
// is dropped unread and logged within `refusal_log`, since such a page can post as fast as it
// likes.
void route_bridge_request(BridgePeer& peer, const std::string& message, platform::SharedLogBudget& refusal_log);

// UI thread: route_bridge_request with the one refusal log budget that all windows share.
void route_window_request(BridgePeer& peer, const std::string& message);

// UI thread: route_window_request for a shell window.
void handle_bridge_request(ShellApp& app, WebWindow& window, const std::string& message);

} // namespace sivra::shell
