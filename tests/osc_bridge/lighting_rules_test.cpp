/*
 * Drives OscBridgeState through process_energy, apply_config and blackout_on_disconnect at fake
 * times, and compares the OSC messages it passes to its tap, in order, with expected lists. Every
 * state the fixture makes reads the fixture's `now` as its clock and is given the fixture's one
 * ControllerToggles, so a later state starts from the blackout and strobe beliefs an earlier one
 * left. Log output is checked through testing::logged and testing::bridge_lines after clear_lines.
 * Fields such as zone, prev_bass and lights_off are set or read directly to set up or confirm each
 * case.
 */
#include <algorithm>
#include <bit>
#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "osc_bridge/lighting_rules.hpp"

namespace sivra::osc_bridge {

// gtest finds this through argument-dependent lookup in the message's namespace, so failed
// comparisons show the address and the typed argument. A message with no argument prints its
// address alone.
void PrintTo(const OscMessage& m, std::ostream* os) {
    *os << m.address;
    if (auto* i = std::get_if<std::int32_t>(&m.argument)) *os << " i " << *i;
    if (auto* f = std::get_if<float>(&m.argument)) *os << " f " << *f;
}

namespace {

using std::chrono::milliseconds;
using Messages = std::vector<OscMessage>;

// Gives a float with an exact bit pattern, for a value whose decimal form would not make the
// expected bits plain.
float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
OscMessage int_msg(const char* address, std::int32_t v) { return {address, v}; }
OscMessage float_msg(const char* address, float v) { return {address, v}; }
const OscMessage kBlackoutToggle = int_msg("/triggers/blackout/toggle", 1);
const OscMessage kStrobeToggle = int_msg("/triggers/strobe/toggle", 1);
const OscMessage kStrobe = int_msg("/triggers/strobe", 1);

// The argument order is the order in which the rules send the five continuous values; the expected
// lists depend on it.
Messages live(float energy, float brightness, float excitement, float speed, float variance) {
    return {float_msg("/live/1/energy", energy), float_msg("/live/1/brightness", brightness),
            float_msg("/live/1/excitement", excitement), float_msg("/live/1/speed", speed),
            float_msg("/live/1/variance", variance)};
}
Messages concat(Messages a, const Messages& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LightingRules : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_lines();
        state = make_state();
    }

    // A state made at the current fake time.
    std::unique_ptr<OscBridgeState> make_state() {
        // The clock lambda reads `now` on each call, so at() moves time for a state that already
        // exists.
        auto s = std::make_unique<OscBridgeState>(io, [this] { return now; }, toggles);
        s->tap = [this](const OscMessage& m) { sent.push_back(m); };
        return s;
    }
    // Offsets always count from t0, not from the previous call.
    void at(int ms) { now = t0 + milliseconds(ms); }
    // One energy message `ms` after the state was made; returns what it sent.
    Messages energy_at(int ms, float energy, float bass = 0, float mid = 0, OscBridgeState* s = nullptr) {
        at(ms);
        // sent is cleared first, so the result holds only what this one message produced.
        sent.clear();
        process_energy(s ? *s : *state, energy, bass, mid, 0);
        return sent;
    }
    // What was sent besides the five continuous values.
    static Messages triggers(const Messages& all) {
        // rfind with position 0 acts as a starts-with test for the "/live/1/" prefix.
        Messages out;
        for (const auto& m : all)
            if (m.address.rfind("/live/1/", 0) != 0) out.push_back(m);
        return out;
    }

    boost::asio::io_context io;
    const TimePoint t0 = TimePoint{} + std::chrono::hours(1);
    TimePoint now = t0;
    ControllerToggles toggles;
    Messages sent;
    std::unique_ptr<OscBridgeState> state;
};

// At zero energy brightness and speed stay at 0.3 and variance at 0.2, not at zero.
const Messages kSilentLive = live(0.0f, 0.3f, 0.0f, 0.3f, 0.2f);

// Silence is timed from the first zero message at 1000 ms: the blackout toggle goes out at 1500,
// 500 ms in, and the five zeros at 3000, 2 s in.
TEST_F(LightingRules, SilenceBlacksOutAfterHalfASecondAndTurnsAllLightsOffAfterTwo) {
    EXPECT_EQ(energy_at(1000, 0), concat({OscMessage{"/show/cue/index", 1}}, kSilentLive)); // zone Still
    for (int ms = 1100; ms < 1500; ms += 100) EXPECT_EQ(energy_at(ms, 0), kSilentLive) << ms;

    EXPECT_EQ(energy_at(1500, 0), concat({kBlackoutToggle}, kSilentLive));
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] Blackout - silent for 500ms"));
    for (int ms = 1600; ms < 3000; ms += 100) EXPECT_EQ(energy_at(ms, 0), kSilentLive) << ms;

    // Five zeros, no second toggle (the blackout is already on), then the continuous values.
    Messages zeros = {float_msg("/live/1/brightness", 0), float_msg("/live/1/energy", 0),
                      float_msg("/live/1/excitement", 0), float_msg("/live/1/speed", 0),
                      float_msg("/live/1/variance", 0)};
    EXPECT_EQ(energy_at(3000, 0), concat(zeros, kSilentLive));
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] ALL LIGHTS OFF - zero energy for 2s"));
    EXPECT_TRUE(state->lights_off);
    // A mid of 50 lifts variance to 0.5 even while the lights are off.
    EXPECT_EQ(energy_at(3100, 0, 0, 50), live(0.0f, 0.3f, 0.0f, 0.3f, 0.5f)); // stays off, values go on

    testing::clear_lines();
    // The restore is logged as "Lights restored", not "Lights ON", and sends exactly one blackout
    // toggle, which comes first among the triggers.
    const Messages restored = energy_at(3200, 50);
    EXPECT_EQ(triggers(restored).front(), kBlackoutToggle);
    EXPECT_EQ(std::count(restored.begin(), restored.end(), kBlackoutToggle), 1);
    EXPECT_TRUE(testing::logged("[OSC Bridge] Lights restored"));
    EXPECT_FALSE(testing::logged("[OSC Bridge] Lights ON"));
    EXPECT_FALSE(state->lights_off);
    EXPECT_FALSE(toggles.blackout_active);
}

TEST_F(LightingRules, QuietReturnAfterLightsOffRestoresThenBlacksOutAgainInOneMessage) {
    for (int ms = 1000; ms <= 3000; ms += 100) energy_at(ms, 0);
    ASSERT_TRUE(state->lights_off);
    testing::clear_lines();
    // The silence that began before the lights went off still counts.
    EXPECT_EQ(triggers(energy_at(3100, 10)), (Messages{kBlackoutToggle, kBlackoutToggle}));
    // 2.1s is 3100 minus 1000, the time of the first zero message, not a span counted from when
    // the lights went off.
    EXPECT_EQ(testing::bridge_lines(), (std::vector<std::string>{"INFO [OSC Bridge] Lights restored",
                                                                 "INFO [OSC Bridge] Blackout - silent for 2.1s"}));
    EXPECT_TRUE(toggles.blackout_active);
}

TEST_F(LightingRules, LevelsAreClampedButTheBeatSeesTheBassAsReceived) {
    const struct {
        float energy, mid, stored_energy;
        Messages live_values;
    } cases[] = {
        {30, 0, 30, live(0.3f, 0.51f, 0.0f, from_bits(0x3ee66667), 0.2f)},
        {150, 150, 100, live(1.0f, 1.0f, 0.0f, 0.8f, 0.8f)},
        {-5, -5, 0, live(0.0f, 0.3f, 0.0f, 0.3f, 0.2f)},
    };
    // Each case gets a fresh state at t0, so the smoothing behind excitement starts from the same
    // point each time.
    for (const auto& c : cases) {
        now = t0;
        state = make_state();
        const Messages out = energy_at(100, c.energy, 0, c.mid);
        // 150 is stored as 100 and -5 as 0; the stored energy is held to the range 0 to 100.
        EXPECT_EQ(state->energy, c.stored_energy);
        // Excitement aside (it depends on the smoothing), the values follow the clamped levels.
        ASSERT_EQ(out.size(), 5u);
        // Index 2, excitement, is left out.
        for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(out[i], c.live_values[i]) << c.energy << " " << i;
    }
}

TEST_F(LightingRules, BassBeatNeedsLevelRiseAndSpacing) {
    const struct {
        const char* name;
        float previous, bass;
        int at_ms; // since the state was made, which counts as the last beat
        bool strobe;
    } cases[] = {
        {"rise of 20 after 3 s", 70, 90, 3000, true},
        {"rise of 10", 80, 90, 3000, false},
        {"rise of 20 within 2 s of the last beat", 70, 90, 1000, false},
        {"not above 85", 60, 85, 3000, false},
        {"unclamped bass counts", 120, 150, 3000, true},
    };
    for (const auto& c : cases) {
        // The state's making counts as the last beat, so 3000 ms clears the 2 s spacing and 1000
        // ms does not. A rise of 20 passes and a rise of 10 does not, and a bass of exactly 85 is
        // not enough.
        SCOPED_TRACE(c.name);
        now = t0;
        state = make_state();
        // Set directly, so that one message is enough to produce the rise.
        state->prev_bass = c.previous;
        const Messages out = energy_at(c.at_ms, 50, c.bass);
        EXPECT_EQ(std::count(out.begin(), out.end(), kStrobe), c.strobe ? 1 : 0);
        // last_beat_strobe moves only when a beat is taken.
        EXPECT_EQ(state->last_beat_strobe, c.strobe ? now : t0);
    }
}

TEST_F(LightingRules, BeatDuringBlackoutSendsNothingButStillCountsAsTheLastBeat) {
    toggles.blackout_active = true;
    // Messages 10 ms before each test point set the previous bass to 70, so the next message rises
    // by 20 to 90.
    energy_at(2990, 10, 70);
    const Messages blocked = energy_at(3000, 10, 90);
    EXPECT_EQ(std::count(blocked.begin(), blocked.end(), kStrobe), 0);
    // The blocked beat still resets the spacing: 4500 is only 1.5 s after 3000 and gets no strobe,
    // while 5100, 2.1 s after it, does.
    EXPECT_EQ(state->last_beat_strobe, now);
    energy_at(4000, 50); // lights on
    ASSERT_FALSE(toggles.blackout_active);
    energy_at(4490, 50, 70);
    const Messages too_soon = energy_at(4500, 50, 90);
    EXPECT_EQ(std::count(too_soon.begin(), too_soon.end(), kStrobe), 0);
    energy_at(5090, 50, 70);
    const Messages later = energy_at(5100, 50, 90);
    EXPECT_EQ(std::count(later.begin(), later.end(), kStrobe), 1);
}

TEST_F(LightingRules, ZonesHoldUntilTheNextThresholdPlusTen) {
    const struct {
        EnergyZone from;
        float average;
        EnergyZone to;
        const char* cue; // sent on a change
    } cases[] = {
        {EnergyZone::Low, 50, EnergyZone::Low, nullptr},     {EnergyZone::Low, 55, EnergyZone::Mid, "/mid"},
        {EnergyZone::Low, 80, EnergyZone::High, "/high"},    {EnergyZone::Low, 4.9f, EnergyZone::Still, "/still"},
        {EnergyZone::Mid, 80, EnergyZone::Mid, nullptr},     {EnergyZone::Mid, 85, EnergyZone::High, "/high"},
        {EnergyZone::Mid, 45, EnergyZone::Mid, nullptr},     {EnergyZone::Mid, 44.9f, EnergyZone::Low, "/low"},
        {EnergyZone::High, 74, EnergyZone::Mid, "/mid"},     {EnergyZone::High, 75, EnergyZone::High, nullptr},
        {EnergyZone::Still, 14, EnergyZone::Still, nullptr}, {EnergyZone::Still, 15, EnergyZone::Low, "/low"},
        {EnergyZone::None, 4, EnergyZone::Still, "/still"},  {EnergyZone::None, 80, EnergyZone::High, "/high"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zone_name(c.from)) + " at " + std::to_string(c.average));
        // Each case starts at t0 and sends its one message at 1000 ms, so it is not held back by a
        // recent zone change.
        now = t0;
        state = make_state();
        state->zone = c.from;
        // All four cues are given without an argument, so a change sends just the cue's address
        // and the expected message can be built from the name in the case.
        state->cue_still = {"/still", std::nullopt};
        state->cue_low = {"/low", std::nullopt};
        state->cue_mid = {"/mid", std::nullopt};
        state->cue_high = {"/high", std::nullopt};
        const Messages out = triggers(energy_at(1000, c.average));
        EXPECT_EQ(state->zone, c.to);
        // From Mid, 80 holds and 85 moves up, while 45 holds and 44.9 moves down. From None there
        // is no band, so both 4 and 80 are taken at once.
        const Messages expected = c.cue ? Messages{{c.cue, std::monostate{}}} : Messages{};
        EXPECT_EQ(out, expected);
    }
}

TEST_F(LightingRules, AZoneChangeTooSoonIsNotRememberedButMadeLater) {
    EXPECT_EQ(triggers(energy_at(1000, 60)), (Messages{{"/show/cue/index", 3}}));
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] Zone: Mid -> /show/cue/index (avg: 60%)"));
    // At 1300 only 300 ms have passed since the change at 1000, so the zone stays Mid and nothing
    // is kept for later. At 1600 the same average makes the change to High, index 5.
    EXPECT_EQ(triggers(energy_at(1300, 90)), Messages{});
    EXPECT_EQ(state->zone, EnergyZone::Mid);
    EXPECT_EQ(triggers(energy_at(1600, 90)), (Messages{{"/show/cue/index", 5}}));
    EXPECT_EQ(state->zone, EnergyZone::High);
}

TEST_F(LightingRules, AConfigMessageSendsTheZonesCueAgainAndDropsTheHoldBand) {
    energy_at(1000, 60);
    // An empty config changes no field, yet it makes the next allowed message send the current
    // zone's cue again.
    apply_config(*state, {});
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] Config update received"));
    EXPECT_EQ(triggers(energy_at(1300, 60)), Messages{}); // within 500 ms of the last change
    testing::clear_lines();
    EXPECT_EQ(triggers(energy_at(1600, 60)), (Messages{{"/show/cue/index", 3}}));
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] Zone: Mid -> /show/cue/index (avg: 60%)"));

    // Mid holds an average of 80 by its band; after a config message there is no band.
    EXPECT_EQ(triggers(energy_at(2200, 80)), Messages{});
    // Sent at 2200 after the hold at 80, so by 2800 the 500 ms spacing has passed and Mid moves to
    // High with no band in the way.
    apply_config(*state, {});
    EXPECT_EQ(triggers(energy_at(2800, 80)), (Messages{{"/show/cue/index", 5}}));
}

TEST_F(LightingRules, TheSocketIsRemadeOnlyWhenTheTargetChanges) {
    state->osc_ip = "10.0.0.1";
    state->osc_port = 7000;
    const struct {
        const char* name;
        std::optional<std::string> ip;
        std::optional<std::uint16_t> port;
        const char* new_target; // nullptr: no change
    } cases[] = {
        {"same host and port", "10.0.0.1", 7000, nullptr},
        {"same host, no port", "10.0.0.1", std::nullopt, nullptr},
        {"same port, no host", std::nullopt, 7000, nullptr},
        {"nothing", std::nullopt, std::nullopt, nullptr},
        {"port alone", std::nullopt, 7001, "10.0.0.1:7001"},
        {"host alone", "10.0.0.2", std::nullopt, "10.0.0.2:7001"},
        {"host and port", "10.0.0.3", 7002, "10.0.0.3:7002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::clear_lines();
        IncomingMessage::Config config;
        config.osc_ip = c.ip;
        config.osc_port = c.port;
        apply_config(*state, config);
        if (!c.new_target) {
            EXPECT_EQ(testing::bridge_lines(), std::vector<std::string>{"INFO [OSC Bridge] Config update received"});
            continue;
        }
        EXPECT_EQ(testing::bridge_lines(),
                  (std::vector<std::string>{"INFO [OSC Bridge] Config update received",
                                            std::string("INFO [OSC Bridge] OSC target changed: ") + c.new_target,
                                            std::string("INFO [OSC Bridge] UDP socket bound, target: ") + c.new_target}));
        ASSERT_TRUE(state->socket.has_value());
        // A numeric address gives an endpoint straight away, without a look-up.
        ASSERT_TRUE(state->target_endpoint().has_value()); // a numeric address needs no lookup
        EXPECT_EQ(state->target_endpoint()->address().to_string() + ":" +
                      std::to_string(state->target_endpoint()->port()),
                  c.new_target);
    }
}

TEST_F(LightingRules, ANamedTargetIsLookedUpOutsideTheRulesAndAStaleAnswerIsIgnored) {
    IncomingMessage::Config named;
    named.osc_ip = "controller.example";
    apply_config(*state, named);
    // A name gives no endpoint until a look-up answers, so datagrams have nowhere to go until
    // then.
    EXPECT_FALSE(state->target_endpoint().has_value());
    const auto request = state->take_resolve_request();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->host, "controller.example");
    EXPECT_EQ(request->port, 7672);
    // The request is handed out once; a second take returns nothing while that request is out.
    EXPECT_FALSE(state->take_resolve_request().has_value()); // asked for once

    // Without an address the rules still run; nothing leaves.
    EXPECT_EQ(energy_at(1000, 60).size(), 6u);

    IncomingMessage::Config numeric;
    numeric.osc_ip = "10.0.0.9";
    apply_config(*state, numeric);
    const boost::asio::ip::udp::endpoint late(boost::asio::ip::make_address_v4("10.1.1.1"), 7672);
    state->adopt_resolved(request->generation, late); // answered after the target moved on
    ASSERT_TRUE(state->target_endpoint().has_value());
    EXPECT_EQ(state->target_endpoint()->address().to_string(), "10.0.0.9");
}

TEST_F(LightingRules, AFailedLookUpIsRetriedWhenAConfigArrivesAndWhileEnergyFlows) {
    IncomingMessage::Config named;
    named.osc_ip = "desk.local";
    at(0);
    apply_config(*state, named);
    const auto first = state->take_resolve_request();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(state->take_resolve_request().has_value()) << "one look-up at a time";
    // A nullopt answer stands for a failed look-up and leaves no endpoint.
    state->adopt_resolved(first->generation, std::nullopt); // the desk is still off

    // Energy alone asks again only once the retry interval has passed.
    energy_at(1000, 60);
    // The failure was at 0 ms, so at 1000 the retry interval has not passed.
    EXPECT_FALSE(state->take_resolve_request().has_value());
    // The same config again: asked at once.
    apply_config(*state, named);
    const auto second = state->take_resolve_request();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->host, "desk.local");
    state->adopt_resolved(second->generation, std::nullopt);
    // The second look-up was asked at 1000, so 5900 is still too soon and 6000 is exactly 5 s
    // later.
    energy_at(5900, 60);
    EXPECT_FALSE(state->take_resolve_request().has_value());
    energy_at(6000, 60);
    const auto third = state->take_resolve_request();
    ASSERT_TRUE(third.has_value()) << "due five seconds after the last look-up";

    // Switched on at last: the answer is taken and nothing more is asked.
    const boost::asio::ip::udp::endpoint desk(boost::asio::ip::make_address_v4("10.2.2.2"), 7672);
    state->adopt_resolved(third->generation, desk);
    ASSERT_TRUE(state->target_endpoint().has_value());
    EXPECT_EQ(state->target_endpoint()->address().to_string(), "10.2.2.2");
    // Once an answer has been taken, neither flowing energy nor the same config asks for another
    // look-up.
    energy_at(20000, 60);
    apply_config(*state, named);
    EXPECT_FALSE(state->take_resolve_request().has_value());
}

TEST_F(LightingRules, CueWithoutArgumentIsSentWithoutArgument) {
    IncomingMessage::Config config;
    config.cue_mid = CueConfig{"/scene/mid", std::nullopt};
    apply_config(*state, config);
    // A cue configured with no argument is sent with std::monostate as its argument.
    EXPECT_EQ(triggers(energy_at(1000, 60)), (Messages{{"/scene/mid", std::monostate{}}}));
}

TEST_F(LightingRules, PeakEnergyHoldsTheStrobeForOneSecondAtMostEveryFour) {
    std::vector<int> toggled_at;
    // Energy 96 arrives every 50 ms. The release comes 1 s after each start: 3050 to 4050. The
    // next start needs more than 3 s after the release, and 4050 plus 3000 is exactly 7050, so it
    // lands on the following step, 7100.
    for (int ms = 0; ms < 10000; ms += 50) {
        const Messages out = energy_at(ms, 96);
        if (std::count(out.begin(), out.end(), kStrobeToggle)) toggled_at.push_back(ms);
    }
    // Start after more than 3 s, release at 1 s, next start more than 3 s after the release.
    EXPECT_EQ(toggled_at, (std::vector<int>{3050, 4050, 7100, 8100}));
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] PEAK ENERGY (96%) - Hold strobe!"));
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] Releasing strobe hold"));
}

TEST_F(LightingRules, ClosingDuringAHoldBlacksOutAndLeavesTheStrobeForTheNextMessage) {
    // This stops at 3050, the step where the hold starts in the peak test, so the strobe is held
    // when the client goes.
    for (int ms = 0; ms <= 3050; ms += 50) energy_at(ms, 96);
    ASSERT_TRUE(toggles.strobe_held);
    sent.clear();
    blackout_on_disconnect(*state);
    EXPECT_EQ(sent, Messages{kBlackoutToggle});
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] Client disconnected - blackout"));
    EXPECT_TRUE(toggles.strobe_held);
    sent.clear();
    blackout_on_disconnect(*state); // already dark: no second toggle
    EXPECT_EQ(sent, Messages{});

    const Messages next = triggers(energy_at(4100, 50));
    EXPECT_EQ(next, (Messages{kBlackoutToggle, {"/show/cue/index", 3}, kStrobeToggle})); // lights on, Mid, released
}

TEST_F(LightingRules, OneMessageSendsInRuleOrder) {
    // Beat, zone, peak and the continuous values all in one message.
    EXPECT_EQ(energy_at(3500, 100, 100, 100),
              concat({kStrobe, OscMessage{"/show/cue/index", 5}, kStrobeToggle}, live(1.0f, 1.0f, 0.4f, 0.8f, 0.8f)));
}

TEST_F(LightingRules, ToggleBeliefsCarryOverToTheNextServerRun) {
    for (int ms = 0; ms <= 3050; ms += 50) energy_at(ms, 96); // strobe hold on
    blackout_on_disconnect(*state);                            // blackout on, then the bridge stops
    // The new state shares the fixture's toggles, so it starts out believing the controller is
    // dark with the strobe held, and its first message sends both toggles back.
    auto next_run = make_state();
    testing::clear_lines();
    const Messages first = triggers(energy_at(3200, 50, 0, 0, next_run.get()));
    EXPECT_EQ(first, (Messages{kBlackoutToggle, kStrobeToggle}));
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] Lights ON"));
    EXPECT_TRUE(testing::logged("INFO [OSC Bridge] Releasing strobe hold"));
}

TEST_F(LightingRules, StatusCountWrapsEveryEighthMessageWithoutALineAtInfo) {
    for (int i = 1; i <= 16; ++i) {
        energy_at(1000 + i * 50, 50);
        // The count goes up by one per message and wraps to 0 at 8, giving 1 through 7 and then 0
        // twice over the 16 messages.
        EXPECT_EQ(state->message_count, static_cast<std::uint32_t>(i % 8));
    }
    // None of the status lines reach the captured log at INFO.
    for (const auto& line : testing::bridge_lines()) EXPECT_EQ(line.find("[OSC] "), std::string::npos) << line;
}

} // namespace
} // namespace sivra::osc_bridge
