/*
 * Runs parse_incoming_message on accepted texts, comparing the whole resulting Energy or Config
 * body, and on refused texts, where no message may come back and the error must contain a given
 * fragment. A message is either an object with a "type" key in any position or a seven-element
 * array with the type first and the fields in fixed order. The accepted cases show unknown keys
 * ignored even when repeated, null read as absent and blanks around the value allowed; the refused
 * cases show that one bad field rejects the whole message.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "osc_bridge/incoming_message.hpp"

namespace sivra::osc_bridge {
namespace {

using Energy = IncomingMessage::Energy;
using Config = IncomingMessage::Config;

// One text that must parse, and the body it must equal; the variant holds whichever kind the type
// names.
struct Accepted {
    const char* name;
    std::string text;
    std::variant<Energy, Config> expected;
};

// Arguments follow the struct's order (energy, bass, mid, high, timestamp, drums), which is also
// the order of the array form after the type.
Energy energy(float e, float b, float m, float h, std::uint64_t ts, std::optional<DrumState> drums = std::nullopt) {
    return Energy{e, b, m, h, ts, drums};
}

// Fields shared by the energy cases, without braces or type, so a case can put "type" before or
// after them and append more keys; the 0 and -3 check that zero and negative levels pass.
const std::string kEnergyFields = R"("energy":50,"bass":60.5,"mid":0,"high":-3,"timestamp":1700000000000)";

TEST(ParseIncomingMessage, AcceptsEveryValidForm) {
    // Cue arguments sit at both int32 limits and at null, so the range edges must be inclusive and
    // a null argument must stay absent.
    Config full;
    full.osc_ip = "10.0.0.5";
    full.osc_port = 8000;
    full.cue_still = CueConfig{"/a", std::numeric_limits<std::int32_t>::min()};
    full.cue_low = CueConfig{"/b", std::nullopt};
    full.cue_mid = CueConfig{"/c", std::nullopt};
    full.cue_high = CueConfig{"/d", std::numeric_limits<std::int32_t>::max()};
    // Only the port is set: "oscIp":null must leave osc_ip just as unset as an omitted key would.
    Config port_only;
    port_only.osc_port = 65535;
    // Port 0 lies inside the accepted range, unlike 65536 or -1 in the refused cases.
    Config port_zero;
    port_zero.osc_port = 0;

    // Worked cases: 16777217 is 2^24 + 1, which a float cannot hold, so it lands on 16777216;
    // 18446744073709551615 is 2^64 - 1, the largest timestamp; and in the config array the six
    // nulls after the type leave every field at its default.
    const std::vector<Accepted> cases = {
        {"plain energy", R"({"type":"energy",)" + kEnergyFields + "}", energy(50, 60.5f, 0, -3, 1700000000000)},
        {"type last", "{" + kEnergyFields + R"(,"type":"energy"})", energy(50, 60.5f, 0, -3, 1700000000000)},
        {"drums null", R"({"type":"energy",)" + kEnergyFields + R"(,"drums":null})",
         energy(50, 60.5f, 0, -3, 1700000000000)},
        {"drums object with an unknown key", R"({"type":"energy",)" + kEnergyFields +
                                                 R"(,"drums":{"kick":true,"kickIntensity":0.75,"x":[1,{"y":2}]}})",
         energy(50, 60.5f, 0, -3, 1700000000000, DrumState{true, 0.75f})},
        {"unknown keys, twice, deeply nested",
         R"({"type":"energy",)" + kEnergyFields + R"(,"foo":1,"foo":[[[[[[{"a":[1]}]]]]]],"oscIp":7})",
         energy(50, 60.5f, 0, -3, 1700000000000)},
        {"surrounding blanks", " \t\r\n{\"type\":\"energy\"," + kEnergyFields + "} \t\r\n",
         energy(50, 60.5f, 0, -3, 1700000000000)},
        {"array form", R"(["energy",1,2,3,4,5,null])", energy(1, 2, 3, 4, 5)},
        {"array form with drums as array", R"(["energy",1,2,3,4,5,[false,0.5]])",
         energy(1, 2, 3, 4, 5, DrumState{false, 0.5f})},
        {"largest timestamp", R"(["energy",1,2,3,4,18446744073709551615,null])",
         energy(1, 2, 3, 4, 18446744073709551615ull)},
        {"number fields take any number form", R"(["energy",1e3,-2.5E-1,0.1,16777217,0,null])",
         energy(1000, -0.25f, 0.1f, 16777216.0f, 0)},
        {"config, cues as objects and arrays",
         R"({"type":"config","oscIp":"10.0.0.5","oscPort":8000,"cueStill":{"address":"/a","argument":-2147483648},)"
         R"("cueLow":["/b",null],"cueMid":{"address":"/c","argument":null,"note":"x"},"cueHigh":["/d",2147483647]})",
         full},
        {"config with nulls", R"({"type":"config","oscIp":null,"oscPort":65535,"cueLow":null})", port_only},
        {"config port zero", R"({"oscPort":0,"type":"config"})", port_zero},
        {"config array of nulls", R"(["config",null,null,null,null,null,null])", Config{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedMessage parsed = parse_incoming_message(c.text);
        // On failure the parser's error text is printed next to the case name.
        ASSERT_TRUE(parsed.message.has_value()) << parsed.error;
        // Whole-body equality, so "drums":null must give absent drums and an unknown "oscIp":7 in
        // an energy message must leave nothing behind.
        EXPECT_EQ(parsed.message->body, c.expected);
    }
}

TEST(ParseIncomingMessage, NumbersRoundToTheNearestFloatFromTheirDecimalText) {
    // Just above the midpoint between 1 and the next float: the text rounds up, while the
    // nearest double is the midpoint itself, which then rounds down to 1 (ties to even).
    const auto parsed = parse_incoming_message(R"(["energy",1.00000005960464477550,1e39,-1e39,1e-50,0,null])");
    ASSERT_TRUE(parsed.message) << parsed.error;
    const auto& e = std::get<Energy>(parsed.message->body);
    EXPECT_EQ(e.energy, 1.00000011920928955078125f);
    // 1e39 is above the largest float, about 3.4e38, so it becomes infinity instead of an error;
    // -1e39 likewise becomes negative infinity.
    EXPECT_EQ(e.bass, std::numeric_limits<float>::infinity());
    EXPECT_EQ(e.mid, -std::numeric_limits<float>::infinity());
    // 1e-50 is below the smallest float and rounds to zero.
    EXPECT_EQ(e.high, 0.0f);
}

// One text that must be refused, with the name its case is traced under.
struct Refused {
    const char* name;
    std::string text;
    const char* reason; // a fragment the description must hold
};

TEST(ParseIncomingMessage, RefusesWholeMessagesThatBreakARule) {
    const std::string cue_ok = R"({"address":"/x","argument":1})";
    // Integer fields reject a fraction or exponent even when the value is whole (80.0, 1e3), while
    // float fields take them; ranges run from 0 to 2^64 - 1 for the timestamp, 0 to 65535 for the
    // port and across int32 for cue arguments, so 2^64, 65536 and 2147483648 fail. A null in a
    // required field counts as missing, and the "new host" cases check that a valid field beside a
    // bad one still yields no message.
    const std::vector<Refused> cases = {
        {"type with a capital", R"({"type":"Energy",)" + kEnergyFields + "}", "unknown message type"},
        {"numeric type", R"({"type":1,)" + kEnergyFields + "}", "`type` must be a string"},
        {"null type", R"({"type":null,)" + kEnergyFields + "}", "`type` must be a string"},
        {"missing type", "{" + kEnergyFields + "}", "missing field `type`"},
        {"type twice", R"({"type":"energy",)" + kEnergyFields + R"(,"type":"energy"})", "duplicate key `type`"},
        {"a listed key twice", R"({"type":"energy",)" + kEnergyFields + R"(,"mid":1})", "duplicate key `mid`"},
        {"array of numbers", "[1,2,3]", "`type` must be a string"},
        {"empty array", "[]", "type as the first element"},
        {"scalar", "42", "must be a JSON object"},
        {"missing timestamp", R"({"type":"energy","energy":1,"bass":2,"mid":3,"high":4})", "missing field `timestamp`"},
        {"null where required", R"({"type":"energy","energy":null,"bass":2,"mid":3,"high":4,"timestamp":1})",
         "missing field `energy`"},
        {"string for a number", R"({"type":"energy","energy":"50","bass":2,"mid":3,"high":4,"timestamp":1})",
         "`energy` must be a number"},
        {"drums with kick only", R"({"type":"energy",)" + kEnergyFields + R"(,"drums":{"kick":true}})",
         "missing field `kickIntensity`"},
        {"drums kick not a boolean", R"({"type":"energy",)" + kEnergyFields + R"(,"drums":{"kick":1,"kickIntensity":1}})",
         "`kick` must be true or false"},
        {"negative timestamp", R"(["energy",1,2,3,4,-1,null])", "`timestamp` out of range"},
        {"timestamp with a fraction", R"(["energy",1,2,3,4,80.0,null])", "`timestamp` must be an integer, got 80.0"},
        {"timestamp with an exponent", R"(["energy",1,2,3,4,1e3,null])", "`timestamp` must be an integer, got 1e3"},
        {"timestamp beyond 64 bits", R"(["energy",1,2,3,4,18446744073709551616,null])", "`timestamp` out of range"},
        {"port 65536", R"({"type":"config","oscPort":65536})", "`oscPort` out of range"},
        {"port 70000 with a new host", R"({"type":"config","oscIp":"10.9.9.9","oscPort":70000})", "`oscPort` out of range"},
        {"port 80.0", R"({"type":"config","oscPort":80.0})", "`oscPort` must be an integer, got 80.0"},
        {"port 1e3", R"({"type":"config","oscPort":1e3})", "`oscPort` must be an integer, got 1e3"},
        {"negative port", R"({"type":"config","oscPort":-1})", "`oscPort` out of range"},
        {"port as text", R"({"type":"config","oscPort":"80"})", "`oscPort` must be an integer"},
        {"argument 2.5 beside a new host",
         R"({"type":"config","oscIp":"10.9.9.9","cueStill":)" + cue_ok + R"(,"cueLow":{"address":"/x","argument":2.5}})",
         "`argument` must be an integer, got 2.5"},
        {"argument above 32 bits", R"({"type":"config","cueMid":["/x",2147483648]})", "`argument` out of range"},
        {"argument below 32 bits", R"({"type":"config","cueMid":["/x",-2147483649]})", "`argument` out of range"},
        {"cue address twice", R"({"type":"config","cueHigh":{"address":"/x","address":"/y"}})", "duplicate key `address`"},
        {"cue without address", R"({"type":"config","cueHigh":{"argument":1}})", "missing field `address`"},
        {"cue address null in array form", R"({"type":"config","cueHigh":[null,1]})", "missing field `address`"},
        {"cue array missing its argument", R"({"type":"config","cueHigh":["/x"]})", "exactly 2 elements, got 1"},
        {"cue array with an extra element", R"({"type":"config","cueHigh":["/x",1,2]})", "exactly 2 elements, got 3"},
        {"drums array with an extra element", R"(["energy",1,2,3,4,5,[true,1,0]])", "exactly 2 elements, got 3"},
        {"energy array missing drums", R"(["energy",1,2,3,4,5])", "exactly 7 elements, got 6"},
        {"energy array with an extra element", R"(["energy",1,2,3,4,5,null,null])", "exactly 7 elements, got 8"},
        {"config array missing a cue", R"(["config",null,null,null,null,null])", "exactly 7 elements, got 6"},
        {"trailing junk", R"({"type":"config"}x)", "syntax error"},
        {"a second value", R"({"type":"config"} {"type":"config"})", "syntax error"},
        {"trailing comma", R"({"type":"config"},)", "syntax error"},
        {"byte-order mark", "\xEF\xBB\xBF{\"type\":\"config\"}", "byte-order mark"},
        {"unfinished", R"({"type":"config")", "syntax error"},
        {"empty text", "", "syntax error"},
        {"invalid UTF-8 in a string", "{\"type\":\"config\",\"oscIp\":\"\xC3\x28\"}", "syntax error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedMessage parsed = parse_incoming_message(c.text);
        // Both checks hold for every case: no message at all, and an error naming the reason.
        EXPECT_FALSE(parsed.message.has_value());
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    }
}

} // namespace
} // namespace sivra::osc_bridge
