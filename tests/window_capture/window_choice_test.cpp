// Which window a capture takes, and how its settings decode.
#include <gtest/gtest.h>

#include "main/command.hpp"
#include "window_capture/capture_config.hpp"
#include "window_capture/window_choice.hpp"

using namespace sivra;
using namespace sivra::window_capture;

// Window 1 has no title and window 6 an empty one. Hints match as substrings of a title, and with
// no usable hint the pick falls to window 3, the first title holding the product word.
TEST(WindowChoice, HintFirstThenProductWordThenNothing) {
    const std::vector<WindowEntry> windows = {
        {1, std::nullopt}, {2, "Terminal"}, {3, "Tavrilume-Sivra"}, {4, "OBS preview"}, {5, "the tavrilume hud"},
        {6, ""},
    };
    struct Case {
        std::optional<std::string> hint;
        ChoiceRule rule;
        unsigned long id;
    };
    // An empty hint skips the untitled window 1 and lands on window 2.
    const std::vector<Case> cases = {
        {std::nullopt, ChoiceRule::ByProductWord, 3},
        {"OBS", ChoiceRule::ByHint, 4},            // a match wins over an earlier product-word title
        {"obs", ChoiceRule::ByProductWord, 3},     // case-sensitive: falls back
        {"hud", ChoiceRule::ByHint, 5},
        {"", ChoiceRule::ByHint, 2},               // the first window that has a title at all
    };
    for (const auto& c : cases) {
        const auto choice = choose_window(windows, c.hint);
        EXPECT_EQ(choice.rule, c.rule) << c.hint.value_or("(none)");
        // The index is read only when a window was chosen.
        if (choice.rule != ChoiceRule::NotFound) {
            EXPECT_EQ(windows[choice.index].id, c.id) << c.hint.value_or("(none)");
        }
    }
    // No title contains zzz and Terminal lacks the product word, so neither rule can pick
    // anything.
    EXPECT_EQ(choose_window({{1, "Terminal"}, {2, std::nullopt}}, "zzz").rule, ChoiceRule::NotFound);
    EXPECT_EQ(choose_window({}, std::nullopt).rule, ChoiceRule::NotFound);
    EXPECT_EQ(choose_window({{7, ""}}, "").rule, ChoiceRule::ByHint) << "an empty title still counts as a title";
}

TEST(CaptureConfigArgument, DefaultsObjectArrayAndFaults) {
    // Every case decodes the `config` argument of a start_native_capture_cmd command, so fault
    // messages name both.
    auto decode = [](nlohmann::json args) { return decode_capture_config(CommandArgs("start_native_capture_cmd", args), "config"); };
    // An empty object and a null `config` both yield 1920 by 1080 at 60 frames with no title.
    const CaptureConfig d = decode(nlohmann::json::object());
    EXPECT_EQ(d.width, 1920u);
    EXPECT_EQ(d.height, 1080u);
    EXPECT_EQ(d.frameRate, 60u);
    EXPECT_FALSE(d.windowTitle);
    EXPECT_EQ(decode({{"config", nullptr}}).frameRate, 60u);

    const auto obj = decode({{"config", {{"width", 640}, {"height", 360}, {"frameRate", 24}, {"windowTitle", "HUD"}}}});
    EXPECT_EQ(obj.width, 640u);
    EXPECT_EQ(obj.frameRate, 24u);
    EXPECT_EQ(obj.windowTitle, "HUD");
    // A null windowTitle decodes as no title, the same as leaving it out.
    const auto no_title = decode({{"config", {{"width", 1}, {"height", 2}, {"frameRate", 3}, {"windowTitle", nullptr}}}});
    EXPECT_FALSE(no_title.windowTitle);
    // The array form is positional: width, height, frameRate, windowTitle.
    const auto arr = decode({{"config", {320, 240, 15, "Main"}}});
    EXPECT_EQ(arr.height, 240u);
    EXPECT_EQ(arr.windowTitle, "Main");

    // Each fault pairs arguments with a fragment its error text must contain; a three-element
    // array is rejected by length, and a negative width fails the unsigned check.
    const std::vector<std::pair<nlohmann::json, std::string>> faults = {
        {{{"config", {{"width", 1}, {"height", 2}}}}, "missing field `frameRate` of struct CaptureConfig"},
        {{{"config", {320, 240, 15}}}, "invalid length 3, expected struct CaptureConfig"},
        {{{"config", {{"width", -1}, {"height", 2}, {"frameRate", 3}}}}, "expected u32 for `width`"},
        {{{"config", {{"width", 1}, {"height", 2}, {"frameRate", 3}, {"windowTitle", 5}}}}, "for `windowTitle`"},
        {{{"config", "big"}}, "expected struct CaptureConfig"},
    };
    // A decode that returns rather than throwing ArgumentError is recorded as a failure, and any
    // other exception type escapes and fails the test.
    for (const auto& [args, text] : faults) {
        try {
            decode(args);
            ADD_FAILURE() << "accepted " << args.dump();
        } catch (const ArgumentError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("invalid args `config` for command `start_native_capture_cmd`"),
                      std::string::npos);
        }
    }
}
