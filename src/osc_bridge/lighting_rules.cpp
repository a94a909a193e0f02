/*
 * Turns incoming config and energy messages into OSC output for the lighting rig, keeping all of
 * its memory in the OscBridgeState passed in. apply_config swaps cues and, when the target address
 * or port really changes, rebuilds the socket. process_energy runs nine ordered steps per energy
 * message: clamped levels, beat and peak strobes, two blackout rules, zone cues, and the
 * continuous live values. Blackout and strobe are sent as toggles, so the state's blackout_active
 * and strobe_held flags must stay in step with every toggle sent. blackout_on_disconnect darkens
 * the rig when a client closes.
 */
#include "osc_bridge/lighting_rules.hpp"

#include <algorithm>
#include <cmath>

#include "osc_bridge/bridge_constants.hpp"
#include "osc_bridge/duration_text.hpp"
#include "platform/log.hpp"

namespace sivra::osc_bridge {
namespace {

using namespace std::chrono_literals;
using Duration = std::chrono::steady_clock::duration;

// The two toggle addresses are always sent with 1, so whether a send turns something on or off
// depends on the state the bridge tracks.
constexpr const char* kStrobe = "/triggers/strobe";
constexpr const char* kBlackoutToggle = "/triggers/blackout/toggle";
constexpr const char* kStrobeToggle = "/triggers/strobe/toggle";
constexpr const char* kLiveEnergy = "/live/1/energy";
constexpr const char* kLiveBrightness = "/live/1/brightness";
constexpr const char* kLiveExcitement = "/live/1/excitement";
constexpr const char* kLiveSpeed = "/live/1/speed";
constexpr const char* kLiveVariance = "/live/1/variance";

// Beat, silence and peak thresholds on the 0..100 scale, with the times each condition must hold
// or be spaced by; each is used in one numbered step of process_energy.
constexpr float kBeatBass = 85.0f;
constexpr float kBeatRise = 15.0f;
constexpr Duration kBeatSpacing = 2s;
constexpr float kZeroEnergy = 2.0f;
constexpr Duration kZeroEnergyTime = 2s;
constexpr float kSilenceEnergy = 20.0f;
constexpr Duration kSilenceTime = 500ms;
constexpr Duration kHistoryWindow = 250ms;
constexpr Duration kZoneSpacing = 500ms;
constexpr float kPeakEnergy = 95.0f;
constexpr Duration kPeakHold = 1s;
constexpr Duration kPeakSpacing = 3s;
// Number of energy messages between two debug status lines.
constexpr std::uint32_t kStatusPeriod = 8;

// Every incoming level is held to 0..100, so 130 becomes 100 and -4 becomes 0.
float level(float v) { return std::clamp(v, 0.0f, 100.0f); }

// High, and any other value such as None, falls to cue_high.
const CueConfig& cue_of(const OscBridgeState& s, EnergyZone zone) {
    switch (zone) {
    case EnergyZone::Still: return s.cue_still;
    case EnergyZone::Low: return s.cue_low;
    case EnergyZone::Mid: return s.cue_mid;
    default: return s.cue_high;
    }
}

// Worked example: from Low, an average of 50 stays Low because it is inside 5..55, though the
// plain ladder would say Mid; 56 falls through to the ladder and gives Mid. From Mid, 40 gives
// Low. High and None have no band of their own, so they go straight to the ladder.
EnergyZone zone_for(EnergyZone current, float average) {
    // Leaving a zone upwards takes the next threshold plus 10; leaving it downwards only the
    // plain threshold. This keeps a level near a threshold from flipping cues back and forth.
    switch (current) {
    case EnergyZone::Still:
        if (average < 15.0f) return EnergyZone::Still;
        break;
    case EnergyZone::Low:
        if (average >= 5.0f && average < 55.0f) return EnergyZone::Low;
        break;
    case EnergyZone::Mid:
        if (average >= 45.0f && average < 85.0f) return EnergyZone::Mid;
        break;
    default: break;
    }
    if (average < 5.0f) return EnergyZone::Still;
    if (average < 45.0f) return EnergyZone::Low;
    if (average < 75.0f) return EnergyZone::Mid;
    return EnergyZone::High;
}

// Sends the same trigger whether turning on or off, so callers check blackout_active first; the
// local flag records the new state.
void toggle_blackout(OscBridgeState& s, bool on) {
    s.send_int(kBlackoutToggle, 1);
    s.set_blackout_active(on);
}

} // namespace

// Each cue field replaces its counterpart only when present; absent ones keep the current cue.
void apply_config(OscBridgeState& s, const IncomingMessage::Config& c) {
    log::info(kLogTarget, "[OSC Bridge] Config update received");
    if (c.cue_still) s.cue_still = *c.cue_still;
    if (c.cue_low) s.cue_low = *c.cue_low;
    if (c.cue_mid) s.cue_mid = *c.cue_mid;
    if (c.cue_high) s.cue_high = *c.cue_high;

    // The target counts as changed only when a given value differs. With no address, only a
    // differing port counts; with an address, a differing address or a given, differing port
    // counts. Sending the same target again changes nothing and only triggers a look-up retry.
    bool changed = false;
    if (!c.osc_ip) {
        if (c.osc_port && *c.osc_port != s.osc_port) {
            s.osc_port = *c.osc_port;
            changed = true;
        }
    } else if (*c.osc_ip != s.osc_ip || (c.osc_port && *c.osc_port != s.osc_port)) {
        s.osc_ip = *c.osc_ip;
        if (c.osc_port) s.osc_port = *c.osc_port;
        changed = true;
    }
    if (changed) {
        log::info(kLogTarget, "[OSC Bridge] OSC target changed: {}:{}", s.osc_ip, s.osc_port);
        // The socket for the old target is dropped before target_changed and the new bind.
        s.socket.reset();
        s.target_changed();
        s.bind_socket();
    } else {
        s.retry_lookup(); // the same target again: a name that did not resolve may now
    }
    // The next energy message sends its zone's cue again, so new cues take effect.
    s.zone = EnergyZone::None;
}

// Called once per energy message under the state lock. The steps run in a fixed order because
// later ones read flags (lights_off, blackout_active, strobe_held) that earlier ones may set in
// the same call.
void process_energy(OscBridgeState& s, float energy_in, float bass_in, float mid_in, float high_in) {
    const TimePoint now = s.now();
    // A since-time in the future, such as a pending strobe_hold_until, counts as zero elapsed.
    auto elapsed = [now](TimePoint since) -> Duration { return now > since ? now - since : Duration::zero(); };

    // 1. Levels.
    const float e_level = level(energy_in);
    s.energy = e_level;
    s.bass = level(bass_in);
    s.mid = level(mid_in);
    s.high = level(high_in);
    // Excitement follows the curve 100*(e/100)^0.8 with smoothing 0.4. Starting from 0 at energy
    // 50, the target is about 57.4, so excitement becomes about 23.0.
    s.excitement = s.excitement + (100.0f * std::pow(e_level / 100.0f, 0.8f) - s.excitement) * 0.4f;

    // 2. Bass beat, on the bass as received.
    const float previous = s.prev_bass;
    // prev_bass keeps the raw value, so the rise is measured between unclamped readings.
    s.prev_bass = bass_in;
    // A beat needs bass above 85, a jump of more than 15 since the previous message, and more than
    // 2 s since the last beat. For example, 70 then 90 fires, but 80 then 90 does not.
    if (bass_in > kBeatBass && bass_in - previous > kBeatRise && elapsed(s.last_beat_strobe) > kBeatSpacing) {
        // The time is taken even when blackout or a strobe hold suppresses the send, so a muted
        // beat still starts the 2 s spacing.
        s.last_beat_strobe = now;
        if (!s.blackout_active() && !s.strobe_held()) {
            log::info(kLogTarget, "[OSC Bridge] Beat detected - strobe!");
            s.send_int(kStrobe, 1);
        }
    }

    // 3. Zero energy: all lights off after 2 s, restored by the first sound.
    bool lights_went_or_stay_off = false;
    // Below 2, step 4 also runs until the 2 s pass, so a blackout may already be on after 500 ms;
    // the blackout_active guard below keeps the toggle from being sent twice.
    if (e_level < kZeroEnergy) {
        if (!s.zero_energy_since) s.zero_energy_since = now;
        if (s.lights_off) {
            lights_went_or_stay_off = true;
        } else if (const Duration quiet = elapsed(*s.zero_energy_since); quiet >= kZeroEnergyTime) {
            log::info(kLogTarget, "[OSC Bridge] ALL LIGHTS OFF - zero energy for {}", duration_text(quiet));
            for (const char* address : {kLiveBrightness, kLiveEnergy, kLiveExcitement, kLiveSpeed, kLiveVariance})
                s.send_float(address, 0.0f);
            if (!s.blackout_active()) toggle_blackout(s, true);
            s.lights_off = true;
            lights_went_or_stay_off = true;
        }
    } else {
        // Any energy of 2 or more restarts the 2 s count.
        s.zero_energy_since.reset();
        if (s.lights_off) {
            log::info(kLogTarget, "[OSC Bridge] Lights restored");
            if (s.blackout_active()) toggle_blackout(s, false);
            s.lights_off = false;
        }
    }

    // 4. Silence blackout.
    if (!lights_went_or_stay_off) {
        // Skipped while the lights are off, so step 4 cannot lift the blackout set by step 3.
        // Below 20 for 500 ms the rig blacks out, and any level of 20 or more lifts it.
        if (e_level < kSilenceEnergy) {
            if (!s.low_energy_since) s.low_energy_since = now;
            if (const Duration silent = elapsed(*s.low_energy_since); !s.blackout_active() && silent >= kSilenceTime) {
                log::info(kLogTarget, "[OSC Bridge] Blackout - silent for {}", duration_text(silent));
                toggle_blackout(s, true);
            }
        } else {
            s.low_energy_since.reset();
            if (s.blackout_active()) {
                log::info(kLogTarget, "[OSC Bridge] Lights ON");
                toggle_blackout(s, false);
            }
        }
    }

    // 5. Average over the last 250 ms.
    s.energy_history.emplace_back(e_level, now);
    // Entries 250 ms or older are dropped. The entry just added has zero age, so the history is
    // never empty and the division below never divides by zero.
    std::erase_if(s.energy_history, [&](const auto& entry) { return elapsed(entry.second) >= kHistoryWindow; });
    float sum = 0.0f;
    for (const auto& entry : s.energy_history) sum += entry.first;
    const float average = sum / static_cast<float>(s.energy_history.size());

    // 6. Zone.
    const EnergyZone next = zone_for(s.zone, average);
    // A change needs more than 500 ms since the last one; a refused change is tried again on the
    // next message, since s.zone stays as it was. After apply_config resets the zone to None, any
    // zone counts as different, so the cue is sent again.
    if (next != s.zone && elapsed(s.last_zone_change) > kZoneSpacing) {
        const CueConfig& cue = cue_of(s, next);
        log::info(kLogTarget, "[OSC Bridge] Zone: {} -> {} (avg: {:.0f}%)", zone_name(next), cue.address, average);
        s.send_cue(cue);
        s.zone = next;
        s.last_zone_change = now;
    }

    // 7. Peak strobe hold.
    if (e_level >= kPeakEnergy && !s.strobe_held() && elapsed(s.strobe_hold_until) > kPeakSpacing) {
        // A level of 95 or more holds the strobe for 1 s, with more than 3 s between the end of
        // one hold and the next. For example, a peak at t=10 holds until 11, is released by the
        // first message at or after 11, and no new hold starts before t>14.
        log::info(kLogTarget, "[OSC Bridge] PEAK ENERGY ({:.0f}%) - Hold strobe!", e_level);
        s.send_int(kStrobeToggle, 1);
        s.set_strobe_held(true);
        s.strobe_hold_until = now + kPeakHold;
    } else if (s.strobe_held() && now >= s.strobe_hold_until) {
        // The release waits for a message, so a hold lasts at least 1 s and longer if messages
        // pause; it sends the same toggle as the hold.
        log::info(kLogTarget, "[OSC Bridge] Releasing strobe hold");
        s.send_int(kStrobeToggle, 1);
        s.set_strobe_held(false);
    }

    // 8. Continuous values, on every message.
    const float e = e_level / 100.0f;
    const float m = s.mid / 100.0f;
    s.send_float(kLiveEnergy, e);
    s.send_float(kLiveBrightness, e * 0.7f + 0.3f);
    s.send_float(kLiveExcitement, s.excitement / 100.0f);
    s.send_float(kLiveSpeed, e * 0.5f + 0.3f);
    s.send_float(kLiveVariance, m * 0.6f + 0.2f);

    // 9. Status line.
    if (++s.message_count >= kStatusPeriod) {
        // OFF is checked before BLK, because after the zero-energy rule both flags are set.
        const char* status = s.lights_off ? "OFF" : s.blackout_active() ? "BLK" : "ON ";
        log::debug(kLogTarget, "[OSC] {} E:{:>3.0f}% B:{:>3.0f}% M:{:>3.0f}% H:{:>3.0f}% Zone:{}", status, s.energy,
                   s.bass, s.mid, s.high, zone_name(s.zone));
        s.message_count = 0;
    }
}

void blackout_on_disconnect(OscBridgeState& s) {
    log::info(kLogTarget, "[OSC Bridge] Client disconnected - blackout");
    // Sends the toggle only when not already blacked out, since the trigger is a toggle.
    if (!s.blackout_active()) toggle_blackout(s, true);
}

} // namespace sivra::osc_bridge
