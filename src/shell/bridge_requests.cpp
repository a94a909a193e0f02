/*
 * Routes each JSON message a page posts to the host bridge. A message from a page outside the
 * application's own origins is dropped before parsing and logged only within a shared budget.
 * Otherwise a message needs an integer id, which yields the answer channel, and its kind picks the
 * path: invoke hands a named command to the program's hooks, op runs a host operation once the
 * capability gate passes, and emit, listen and unlisten act on events after their own gate.
 * WindowPeer adapts a ShellApp and WebWindow to BridgePeer, and its answer channel carries replies
 * back to the UI thread by weak pointer, window serial and generation.
 */
#include "shell/bridge_requests.hpp"

#include <chrono>

#include "main/bounded_json.hpp"
#include "platform/log.hpp"
#include "shell/host_operations.hpp"
#include "shell/operation_gate.hpp"
#include "shell/shell_app.hpp"

namespace sivra::shell {
namespace {

constexpr const char* kLogTarget = "tavrilume_sivra::shell";

// Addresses in log lines are bounded: a data: address can carry a whole page.
std::string shown_url(const std::string& url) {
    constexpr std::size_t kMax = 200;
    // For example, a 250-character address is logged as its first 200 characters plus "...", which
    // makes 203 characters.
    return url.size() <= kMax ? url : url.substr(0, kMax) + "...";
}

// A shell window and the application behind it.
class WindowPeer final : public BridgePeer {
public:
    // Holds references only, and handle_bridge_request builds one on the stack per message.
    // Nothing that runs later may keep it, so the answer channel copies out what it needs instead.
    WindowPeer(ShellApp& app, WebWindow& window) : app_(app), window_(window) {}

    const std::string& label() const override { return window_.label(); }
    std::string page_url() const override { return window_.page_url(); }
    const std::vector<std::string>& own_origins() const override { return app_.pages().local_origins; }
    const main::Capability& capability() const override { return app_.context().capability; }

    std::function<void(CommandAnswer)> answer_channel(std::int64_t id) override {
        // The reply may come from any thread after this window, its document or the whole app are
        // gone. The closure therefore keeps a weak pointer and the window's serial and generation
        // rather than references.
        std::weak_ptr<ShellApp> weak = app_.weak_from_this();
        const std::uint64_t serial = window_.serial();
        const std::uint64_t generation = window_.generation();
        return [weak, serial, generation, id](CommandAnswer answer) {
            auto shell = weak.lock();
            if (!shell) return;
            // The pointer is locked a second time on the UI thread, since the app can go away
            // between posting and running. The window is then looked up anew and answered only
            // when its generation still matches the one that asked.
            shell->post_to_ui([weak, serial, generation, id, answer = std::move(answer)] {
                auto s = weak.lock();
                if (!s) return;
                WebWindow* w = s->window_by_serial(serial);
                if (w && w->generation() == generation) w->answer(id, answer);
            });
        };
    }
    bool invoke(main::CommandCall call) override {
        // Returns false both when the app has no invoke hook and when the hook refuses the call;
        // the caller then answers command_not_found itself.
        return app_.hooks().invoke && app_.hooks().invoke(app_.shared_from_this(), std::move(call));
    }
    CommandAnswer run_operation(std::string_view area, std::string_view op, const nlohmann::json& args) override {
        return run_host_operation(app_, window_, area, op, args);
    }
    void subscribe(const std::string& event) override { window_.subscribe(event); }
    void unsubscribe(const std::string& event) override { window_.unsubscribe(event); }
    void emit_all(const std::string& event, std::string payload_json) override {
        app_.emit_all(event, std::move(payload_json));
    }

private:
    ShellApp& app_;
    WebWindow& window_;
};

std::optional<std::string> gate(BridgePeer& peer, std::string_view area, std::string_view op) {
    // Returns the refusal text, or nullopt when the operation may run for this window's capability
    // and page.
    return check_operation(peer.capability(), peer.label(), peer.page_url(), peer.own_origins(), area, op);
}

} // namespace

void route_bridge_request(BridgePeer& peer, const std::string& message, platform::SharedLogBudget& refusal_log) {
    // Before anything is read: even a refusal would tell a foreign page that a host is listening.
    const std::string page = peer.page_url();
    if (!is_own_page(page, peer.own_origins())) {
        // held_back carries a count of refusals that went unlogged before this one, and write says
        // whether this refusal itself is logged.
        const auto decision = refusal_log.admit();
        if (decision.held_back)
            log::warn(kLogTarget,
                      "[Shell] {} more bridge requests from pages that are not the application's were not logged",
                      *decision.held_back);
        if (decision.write)
            log::warn(kLogTarget,
                      "[Shell] Window '{}' left a bridge request unanswered: its page {} is not the application's",
                      peer.label(), shown_url(page));
        return;
    }
    main::BoundedJson parsed = main::parse_bounded_json(message);
    nlohmann::json request = std::move(parsed.value);
    // Without an integer id there is no answer channel to reply on, so a malformed message gets no
    // answer at all, only a log line.
    if (request.is_discarded() || !request.is_object() || !request.contains("id") ||
        !request["id"].is_number_integer()) {
        log::warn(kLogTarget, "[Shell] Ignored a malformed bridge request from window '{}'", peer.label());
        return;
    }
    const std::int64_t id = request["id"].get<std::int64_t>();
    auto reply = peer.answer_channel(id);
    // Checked only after the id is known, so the page still gets one answer for a request nested
    // too deep.
    if (parsed.too_deep) {
        reply(CommandAnswer::error(main::too_deep_message()));
        return;
    }
    auto text = [&](const char* key) -> std::string {
        auto it = request.find(key);
        // A missing key or a non-string value reads as an empty string. For example,
        // {"id":1,"kind":5} has kind "" and ends at the unknown-kind answer.
        return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string kind = text("kind");
    // Moved out, not copied: a copy recurses once per level of nesting.
    auto take_args = [&]() -> nlohmann::json {
        auto it = request.find("args");
        return it != request.end() ? std::move(*it) : nlohmann::json::object();
    };

    if (kind == "invoke") {
        const std::string name = text("cmd");
        nlohmann::json args = take_args();
        // A missing args becomes an empty object and passes; any other non-object value, such as
        // an array, is refused here.
        if (!args.is_object()) {
            reply(CommandAnswer::error("invalid args for command " + name + ": expected an object"));
            return;
        }
        // The reply travels with the call, so the command answers for itself when a hook takes it.
        main::CommandCall call{name, std::move(args), peer.label(), reply};
        if (!peer.invoke(std::move(call)))
            reply(CommandAnswer::error(main::command_not_found(name)));
        return;
    }
    if (kind == "op") {
        const std::string area = text("area"), op = text("op");
        // The gate runs before the args are taken. Unlike invoke, a non-object args here is
        // replaced with an empty object rather than refused.
        if (auto refused = gate(peer, area, op)) {
            reply(CommandAnswer::error(*refused));
            return;
        }
        nlohmann::json args = take_args();
        if (!args.is_object()) args = nlohmann::json::object();
        reply(peer.run_operation(area, op, args));
        return;
    }
    if (kind == "emit" || kind == "listen" || kind == "unlisten") {
        const std::string event = text("event");
        // Event requests are gated under area "event" with the kind as the operation; the gate
        // runs before the empty-name check, so a refusal answers first even when the name is
        // missing.
        if (auto refused = gate(peer, "event", kind)) {
            reply(CommandAnswer::error(*refused));
            return;
        }
        if (event.empty()) {
            reply(CommandAnswer::error("an event name is required"));
            return;
        }
        if (kind == "listen") {
            peer.subscribe(event);
        } else if (kind == "unlisten") {
            peer.unsubscribe(event);
        } else {
            // The payload text is spliced into the receiving pages' scripts: it must be
            // nothing but one JSON value.
            std::string payload = text("payload");
            // A missing or non-string payload becomes "null". The text is only checked, not
            // re-serialised, so emit_all passes on the very string the page sent.
            if (payload.empty()) payload = "null";
            const main::BoundedJson checked = main::parse_bounded_json(payload);
            if (checked.value.is_discarded()) {
                reply(CommandAnswer::error("event payload is not valid JSON"));
                return;
            }
            if (checked.too_deep) {
                reply(CommandAnswer::error("event payload is nested deeper than " +
                                           std::to_string(main::kMaxRequestDepth) + " levels"));
                return;
            }
            peer.emit_all(event, std::move(payload));
        }
        // listen, unlisten and a checked emit all answer null.
        reply(CommandAnswer::null());
        return;
    }
    reply(CommandAnswer::error("unknown bridge request kind '" + kind + "'"));
}

void route_window_request(BridgePeer& peer, const std::string& message) {
    // A burst, then a line a second, for all windows together.
    static platform::SharedLogBudget refusal_log(10, std::chrono::seconds(1));
    route_bridge_request(peer, message, refusal_log);
}

void handle_bridge_request(ShellApp& app, WebWindow& window, const std::string& message) {
    WindowPeer peer(app, window);
    route_window_request(peer, message);
}

} // namespace sivra::shell
