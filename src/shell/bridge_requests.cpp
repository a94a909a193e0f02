#include "shell/bridge_requests.hpp"

#include <nlohmann/json.hpp>

#include "main/bounded_json.hpp"
#include "platform/log.hpp"
#include "shell/host_operations.hpp"
#include "shell/operation_gate.hpp"
#include "shell/shell_app.hpp"

namespace sivra::shell {
namespace {

// The answer channel of one request: callable from any thread, delivers on the UI thread,
// and only to the document that asked.
std::function<void(CommandAnswer)> reply_channel(ShellApp& app, WebWindow& window, std::int64_t id) {
    std::weak_ptr<ShellApp> weak = app.weak_from_this();
    const std::uint64_t serial = window.serial();
    const std::uint64_t generation = window.generation();
    return [weak, serial, generation, id](CommandAnswer answer) {
        auto shell = weak.lock();
        if (!shell) return;
        shell->post_to_ui([weak, serial, generation, id, answer = std::move(answer)] {
            auto s = weak.lock();
            if (!s) return;
            WebWindow* w = s->window_by_serial(serial);
            if (w && w->generation() == generation) w->answer(id, answer);
        });
    };
}

std::optional<std::string> gate(ShellApp& app, WebWindow& window, std::string_view area, std::string_view op) {
    return check_operation(app.context().capability, window.label(), window.page_url(), app.pages().local_origins, area, op);
}

} // namespace

void handle_bridge_request(ShellApp& app, WebWindow& window, const std::string& message) {
    main::BoundedJson parsed = main::parse_bounded_json(message);
    nlohmann::json request = std::move(parsed.value);
    if (request.is_discarded() || !request.is_object() || !request.contains("id") ||
        !request["id"].is_number_integer()) {
        log::warn("tavrilume_sivra::shell", "[Shell] Ignored a malformed bridge request from window '{}'", window.label());
        return;
    }
    const std::int64_t id = request["id"].get<std::int64_t>();
    auto reply = reply_channel(app, window, id);
    if (parsed.too_deep) {
        reply(CommandAnswer::error(main::too_deep_message()));
        return;
    }
    auto text = [&](const char* key) -> std::string {
        auto it = request.find(key);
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
        if (auto refused = check_command(window.page_url(), app.pages().local_origins, name)) {
            reply(CommandAnswer::error(*refused));
            return;
        }
        nlohmann::json args = take_args();
        if (!args.is_object()) {
            reply(CommandAnswer::error("invalid args for command " + name + ": expected an object"));
            return;
        }
        main::CommandCall call{name, std::move(args), window.label(), reply};
        if (!app.hooks().invoke || !app.hooks().invoke(app.shared_from_this(), std::move(call)))
            reply(CommandAnswer::error(main::command_not_found(name)));
        return;
    }
    if (kind == "op") {
        const std::string area = text("area"), op = text("op");
        if (auto refused = gate(app, window, area, op)) {
            reply(CommandAnswer::error(*refused));
            return;
        }
        nlohmann::json args = take_args();
        if (!args.is_object()) args = nlohmann::json::object();
        reply(run_host_operation(app, window, area, op, args));
        return;
    }
    if (kind == "emit" || kind == "listen" || kind == "unlisten") {
        const std::string event = text("event");
        if (auto refused = gate(app, window, "event", kind)) {
            reply(CommandAnswer::error(*refused));
            return;
        }
        if (event.empty()) {
            reply(CommandAnswer::error("an event name is required"));
            return;
        }
        if (kind == "listen") {
            window.subscribe(event);
        } else if (kind == "unlisten") {
            window.unsubscribe(event);
        } else {
            // The payload text is spliced into the receiving pages' scripts: it must be
            // nothing but one JSON value.
            std::string payload = text("payload");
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
            app.emit_all(event, std::move(payload));
        }
        reply(CommandAnswer::null());
        return;
    }
    reply(CommandAnswer::error("unknown bridge request kind '" + kind + "'"));
}

} // namespace sivra::shell
