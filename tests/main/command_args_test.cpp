/*
 * Tests the typed argument readers of CommandArgs, which raise ArgumentError with exact messages.
 * u32 takes only integer JSON in the range 0 to 4294967295. f32 takes any JSON number, and values
 * beyond float range become infinity. A missing key and a null value produce different messages,
 * and bytes takes an array of integers from 0 to 255.
 */
#include <gtest/gtest.h>

#include "main/command.hpp"

using nlohmann::json;
using sivra::ArgumentError;
using sivra::CommandArgs;

namespace {
// Returns the ArgumentError message, or an empty string if f does not throw. Any other exception
// type propagates and fails the test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return e.what();
    }
    return "";
}
} // namespace

TEST(CommandArgs, U32AcceptsOnlyIntegerFormInRange) {
    struct Case {
        const char* value;
        bool ok;
    };
    // 4294967295 is the largest u32 and is accepted, while 4294967296 is one past it and is
    // rejected. 80.0 is refused even though it is whole, because only integer-form JSON counts. A
    // quoted "5" is refused as well.
    for (Case c : {Case{"0", true}, Case{"4294967295", true}, Case{"4294967296", false}, Case{"-1", false},
                   Case{"1.5", false}, Case{"80.0", false}, Case{"1e3", false}, Case{"\"5\"", false},
                   Case{"true", false}, Case{"null", false}, Case{"[]", false}}) {
        CommandArgs args("cmd", json::parse(std::string(R"({"width":)") + c.value + "}"));
        std::string err = error_of([&] { (void)args.u32("width"); });
        EXPECT_EQ(err.empty(), c.ok) << c.value << " -> " << err;
        if (!c.ok) {
            EXPECT_EQ(err.rfind("invalid args `width` for command `cmd`: ", 0), 0u) << err;
        }
    }
}

TEST(CommandArgs, F32TakesAnyNumberAndRoundsToNearestFloat) {
    CommandArgs args("cmd", json::parse(R"({"a":2,"b":0.1,"c":-1,"d":1e40,"e":"1"})"));
    EXPECT_EQ(args.f32("a"), 2.0f);
    EXPECT_EQ(args.f32("b"), 0.1f);
    EXPECT_EQ(args.f32("c"), -1.0f);
    EXPECT_TRUE(std::isinf(args.f32("d")));
    EXPECT_NE(error_of([&] { (void)args.f32("e"); }), "");
}

TEST(CommandArgs, MissingKeyAndNullAreDifferentErrors) {
    CommandArgs args("start_audio_capture", json::parse(R"({"deviceName":null,"other":1})"));
    EXPECT_EQ(error_of([&] { (void)args.text("nope"); }), "command start_audio_capture missing required key nope");
    EXPECT_EQ(error_of([&] { (void)args.text("deviceName"); }),
              "invalid args `deviceName` for command `start_audio_capture`: invalid type: null, expected a string");
    // A null argument object as a whole reports a missing key, not a null value.
    CommandArgs empty("start_audio_capture", json());
    EXPECT_EQ(error_of([&] { (void)empty.text("deviceName"); }),
              "command start_audio_capture missing required key deviceName");
}

TEST(CommandArgs, BytesAreIntegersZeroTo255) {
    CommandArgs ok("c", json::parse(R"({"b":[0,255,7]})"));
    EXPECT_EQ(ok.bytes("b"), (std::vector<std::uint8_t>{0, 255, 7}));
    // 1.0 fails, like 80.0 for u32, because it is not an integer-form number.
    for (const char* bad : {R"({"b":[256]})", R"({"b":[-1]})", R"({"b":[1.0]})", R"({"b":"abc"})", R"({"b":{}})"}) {
        CommandArgs args("c", json::parse(bad));
        EXPECT_NE(error_of([&] { (void)args.bytes("b"); }), "") << bad;
    }
}
