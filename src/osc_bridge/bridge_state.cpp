/*
 * Owns one run's OSC output: the UDP socket, the target endpoint and the name look-up bookkeeping.
 * target_changed takes a numeric IPv4 address at once, or else marks a look-up as wanted.
 * take_resolve_request hands out at most one look-up at a time, tagged with the target generation.
 * adopt_resolved accepts the answer only while that generation is still current. send always feeds
 * the tap, then encodes and sends a datagram only when both a socket and a target exist.
 */
#include "osc_bridge/bridge_state.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include "osc_bridge/bridge_constants.hpp"
#include "platform/log.hpp"

namespace sivra::osc_bridge {

namespace asio = boost::asio;
using asio::ip::udp;

OscBridgeState::OscBridgeState(asio::io_context& io, MonotonicClock clock, ControllerToggles& toggles)
    : osc_ip(kDefaultOscIp), osc_port(kDefaultOscPort), io_(&io), clock_(std::move(clock)), toggles_(&toggles) {
    // One clock read, so all three timestamps start equal.
    const TimePoint created = now();
    last_beat_strobe = created;
    last_zone_change = created;
    strobe_hold_until = created;
    // The default host is a name, not an IPv4 literal, so a freshly built state has no target and
    // waits for a look-up.
    target_changed();
}

void OscBridgeState::bind_socket() {
    udp::socket fresh(*io_);
    boost::system::error_code ec;
    fresh.open(udp::v4(), ec);
    // Port 0 lets the system choose the local port.
    if (!ec) fresh.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
    if (ec) {
        log::error(kLogTarget, "[OSC Bridge] Failed to bind UDP socket: {}", ec.message());
        return;
    }
    log::info(kLogTarget, "[OSC Bridge] UDP socket bound, target: {}:{}", osc_ip, osc_port);
    // The old socket is replaced only after the new one opened and bound; on failure the earlier
    // return keeps the old socket.
    socket.reset();
    socket.emplace(std::move(fresh));
}

void OscBridgeState::send_int(std::string_view address, std::int32_t value) { send(address, value); }
void OscBridgeState::send_float(std::string_view address, float value) { send(address, value); }
void OscBridgeState::send_cue(const CueConfig& cue) {
    if (cue.argument)
        send(cue.address, *cue.argument);
    else
        send(cue.address, std::monostate{});
}

void OscBridgeState::send(std::string_view address, const OscArgument& argument) {
    if (tap) tap(OscMessage{std::string(address), argument});
    // The tap has already seen the message even when it is dropped here.
    if (!socket || !target_) return;
    const auto datagram = encode_osc_message(address, argument);
    boost::system::error_code ec;
    socket->send_to(asio::buffer(datagram), *target_, 0, ec); // a lost datagram is not retried
}

void OscBridgeState::target_changed() {
    ++target_generation_;
    target_.reset();
    resolve_wanted_ = false;
    lookup_in_flight_ = false; // an answer for the old target is ignored when it comes
    last_lookup_.reset();
    boost::system::error_code ec;
    const auto numeric = asio::ip::make_address_v4(osc_ip, ec);
    lookup_by_name_ = static_cast<bool>(ec);
    if (!ec)
        target_ = udp::endpoint(numeric, osc_port);
    else
        resolve_wanted_ = true;
}

void OscBridgeState::retry_lookup() {
    if (lookup_by_name_ && !target_ && !lookup_in_flight_) resolve_wanted_ = true;
}

std::optional<ResolveRequest> OscBridgeState::take_resolve_request() {
    const TimePoint at = now();
    // A timed retry is due only after an earlier look-up left no target. Example: a look-up at t=0
    // fails; at t=4 s it is not due, at t=5 s it is.
    const bool due = lookup_by_name_ && !target_ && !lookup_in_flight_ && last_lookup_ &&
                     at - *last_lookup_ >= kLookupRetryInterval;
    if (!resolve_wanted_ && !due) return std::nullopt;
    resolve_wanted_ = false;
    lookup_in_flight_ = true;
    last_lookup_ = at;
    return ResolveRequest{osc_ip, osc_port, target_generation_};
}

void OscBridgeState::adopt_resolved(std::uint64_t generation, std::optional<udp::endpoint> endpoint) {
    // A stale answer is ignored; target_changed has already cleared lookup_in_flight_ for the new
    // target.
    if (generation != target_generation_) return;
    lookup_in_flight_ = false;
    // A failed look-up stores nullopt, which keeps sends dropped and leaves retries possible.
    target_ = std::move(endpoint);
}

} // namespace sivra::osc_bridge
