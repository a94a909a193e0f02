#pragma once
// The state of one server run, shared by all clients of that run behind one lock (see
// server.cpp): the OSC target and cues, the lighting rules' memory, and the UDP socket.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "osc_bridge/controller_toggles.hpp"
#include "osc_bridge/energy_zone.hpp"
#include "osc_bridge/incoming_message.hpp"
#include "osc_bridge/osc_message.hpp"

namespace sivra::osc_bridge {

using TimePoint = std::chrono::steady_clock::time_point;
// The monotonic clock the rules read; tests give their own.
using MonotonicClock = std::function<TimePoint()>;

// A name to resolve for the target, outside the state lock.
struct ResolveRequest {
    std::string host;
    std::uint16_t port = 0;
    std::uint64_t generation = 0;
};

class OscBridgeState {
public:
    OscBridgeState(boost::asio::io_context& io, MonotonicClock clock, ControllerToggles& toggles);

    std::string osc_ip;
    std::uint16_t osc_port;
    CueConfig cue_still{"/show/cue/index", 1};
    CueConfig cue_low{"/show/cue/index", 2};
    CueConfig cue_mid{"/show/cue/index", 3};
    CueConfig cue_high{"/show/cue/index", 5};
    std::deque<std::pair<float, TimePoint>> energy_history;
    TimePoint last_beat_strobe;
    TimePoint last_zone_change;
    TimePoint strobe_hold_until;
    std::optional<TimePoint> low_energy_since;
    std::optional<TimePoint> zero_energy_since;
    std::optional<boost::asio::ip::udp::socket> socket;
    float energy = 0.0f;
    float bass = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float excitement = 0.0f;
    float prev_bass = 0.0f;
    std::uint32_t message_count = 0;
    bool lights_off = false;
    EnergyZone zone = EnergyZone::None;

    // Process-wide beliefs about the controller's toggles (controller_toggles.hpp).
    bool blackout_active() const { return toggles_->blackout_active.load(); }
    void set_blackout_active(bool on) { toggles_->blackout_active.store(on); }
    bool strobe_held() const { return toggles_->strobe_held.load(); }
    void set_strobe_held(bool on) { toggles_->strobe_held.store(on); }

    TimePoint now() const { return clock_(); }

    // (Re)creates the UDP socket on the IPv4 wildcard address with a system-chosen port.
    void bind_socket();

    void send_int(std::string_view address, std::int32_t value);
    void send_float(std::string_view address, float value);
    void send_cue(const CueConfig& cue);

    // The target host or port changed: forget the cached address. A numeric IPv4 address is
    // taken at once; a name waits for take_resolve_request() and adopt_resolved(). Until an
    // address is known, sends are dropped.
    void target_changed();
    // A name that did not resolve (the controller may have been switched on since) is asked
    // for again: at once when a config arrives (retry_lookup), and at most every
    // kLookupRetryInterval when the rules ask while energy flows. One look-up at a time.
    static constexpr std::chrono::seconds kLookupRetryInterval{5};
    void retry_lookup();
    std::optional<ResolveRequest> take_resolve_request();
    // Stores the outcome of a resolution unless the target has changed since it was asked for.
    void adopt_resolved(std::uint64_t generation, std::optional<boost::asio::ip::udp::endpoint> endpoint);
    const std::optional<boost::asio::ip::udp::endpoint>& target_endpoint() const { return target_; }

    // Sees every message the rules send, whether or not it can leave (tests).
    std::function<void(const OscMessage&)> tap;

private:
    void send(std::string_view address, const OscArgument& argument);

    boost::asio::io_context* io_;
    MonotonicClock clock_;
    ControllerToggles* toggles_;
    std::optional<boost::asio::ip::udp::endpoint> target_;
    std::uint64_t target_generation_ = 0;
    bool resolve_wanted_ = false;
    bool lookup_by_name_ = false;  // the target is a name, not a numeric address
    bool lookup_in_flight_ = false;
    std::optional<TimePoint> last_lookup_;
};

} // namespace sivra::osc_bridge
