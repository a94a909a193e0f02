/*
 * Tests the dispatcher in process with a registry built inside each test and NullApp standing in
 * for the application. A Recorder turns each reply callback into a future and counts how many
 * times it is called. The tests cover: exact name lookup; sync handlers running on the calling
 * thread and async handlers on another thread; UTF-8 repair of string answers; refusal of very
 * deep arguments; single error answers for argument failures and thrown exceptions; and the full
 * command table with each command's kind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "main/dispatcher.hpp"

using namespace sivra;

namespace {
// post_to_ui runs each task at once on the caller's thread, so anything the dispatcher posts to
// the UI completes inside invoke_handler.
class NullApp : public AppHandle {
public:
    void emit_all(std::string_view, std::string) override {}
    void post_to_ui(std::function<void()> task) override { task(); }
    std::vector<std::string> window_labels() override { return {"main"}; }
    bool request_close(const std::string&) override { return true; }
};

struct Recorder {
    std::atomic<int> calls{0};
    std::promise<CommandAnswer> answer;
    // Only the first call sets the promise. A second set_value on it would throw, so later calls
    // are only counted, which lets tests show that exactly one answer was sent.
    std::function<void(CommandAnswer)> reply() {
        return [this](CommandAnswer a) {
            if (calls.fetch_add(1) == 0) answer.set_value(std::move(a));
        };
    }
};
} // namespace

TEST(Dispatcher, NamesMatchExactlyAndUnknownNamesAreLeftUnanswered) {
    CommandRegistry registry;
    registry.add("is_ndi_available", CommandKind::Sync, [](const CommandContext&) { return CommandAnswer::boolean(true); });
    auto app = std::make_shared<NullApp>();
    // The unknown names cover wrong case, a trailing space, a prefix and the empty string. For
    // each, invoke_handler returns false and never calls reply.
    for (const char* name : {"Is_ndi_available", "is_ndi_available ", "is_ndi", ""}) {
        Recorder r;
        EXPECT_FALSE(main::invoke_handler(registry, app, {name, {}, "main", r.reply()})) << name;
        EXPECT_EQ(r.calls.load(), 0);
    }
    Recorder r;
    EXPECT_TRUE(main::invoke_handler(registry, app, {"is_ndi_available", {}, "main", r.reply()}));
    EXPECT_EQ(r.calls.load(), 1);
    EXPECT_EQ(r.answer.get_future().get().body, "true");
}

TEST(Dispatcher, SyncCommandsRunOnTheCallingThreadAndAsyncOnTheRuntime) {
    CommandRegistry registry;
    std::thread::id sync_thread, async_thread;
    registry.add("s", CommandKind::Sync, [&](const CommandContext&) {
        sync_thread = std::this_thread::get_id();
        return CommandAnswer::null();
    });
    registry.add("a", CommandKind::Async, [&](const CommandContext& c) {
        async_thread = std::this_thread::get_id();
        return CommandAnswer::string(c.args.text("name"));
    });
    auto app = std::make_shared<NullApp>();
    Recorder s;
    main::invoke_handler(registry, app, {"s", {}, "main", s.reply()});
    EXPECT_EQ(sync_thread, std::this_thread::get_id());

    Recorder a;
    main::invoke_handler(registry, app, {"a", nlohmann::json{{"name", "x\"y"}}, "main", a.reply()});
    auto f = a.answer.get_future();
    // Async handlers answer from another thread, so the test waits on the future, with 30 seconds
    // as the bound.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto answer = f.get();
    EXPECT_TRUE(answer.ok);
    // The string answer's body is JSON text, so the embedded quote arrives escaped.
    EXPECT_EQ(answer.body, R"("x\"y")");
    EXPECT_NE(async_thread, std::this_thread::get_id());
    EXPECT_EQ(a.calls.load(), 1);
}

TEST(Dispatcher, AStringAnswerThatIsNotUtf8IsQuotedWithReplacements) {
    // A folder named in Latin-1: "caf\xe9/x".
    const CommandAnswer a = CommandAnswer::string("/tmp/caf\xe9/x");
    EXPECT_TRUE(a.ok);
    // The invalid byte 0xE9 is replaced by U+FFFD, encoded in UTF-8 as EF BF BD, and the rest of
    // the path is kept.
    EXPECT_EQ(a.body, "\"/tmp/caf\xef\xbf\xbd/x\"");
}

TEST(Dispatcher, DeeplyNestedArgumentsAreRefusedWithoutExhaustingTheStack) {
    CommandRegistry registry;
    registry.add("s", CommandKind::Sync, [](const CommandContext& c) { return CommandAnswer::string(c.args.text("name")); });
    registry.add("a", CommandKind::Async, [](const CommandContext& c) { return CommandAnswer::string(c.args.text("name")); });
    auto app = std::make_shared<NullApp>();
    // The nesting is 300000 levels deep. Both kinds must still answer with a plain type error
    // instead of crashing, and the error reports the outer array as a "sequence".
    const std::size_t depth = 300000;
    const std::string text = R"({"name":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    for (const char* name : {"s", "a"}) {
        Recorder r;
        auto f = r.answer.get_future();
        ASSERT_TRUE(main::invoke_handler(registry, app, {name, nlohmann::json::parse(text), "main", r.reply()}));
        ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
        const auto answer = f.get();
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.body, "invalid args `name` for command `" + std::string(name) +
                                   "`: invalid type: sequence, expected a string");
    }
}

TEST(Dispatcher, ArgumentErrorsAndThrowingBodiesAnswerOnceWithAnError) {
    CommandRegistry registry;
    bool ran_body = false;
    registry.add("needs", CommandKind::Async, [&](const CommandContext& c) {
        (void)c.args.u32("width");
        ran_body = true;
        return CommandAnswer::null();
    });
    registry.add("throws", CommandKind::Sync,
                 [](const CommandContext&) -> CommandAnswer { throw std::runtime_error("device vanished"); });
    auto app = std::make_shared<NullApp>();
    Recorder missing;
    // The missing width makes the u32 read throw before ran_body is set. The error becomes the
    // single answer, and the rest of the handler never runs.
    main::invoke_handler(registry, app, {"needs", {}, "main", missing.reply()});
    auto m = missing.answer.get_future();
    ASSERT_EQ(m.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto answer = m.get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, "command needs missing required key width");
    EXPECT_FALSE(ran_body);

    Recorder thrown;
    main::invoke_handler(registry, app, {"throws", {}, "main", thrown.reply()});
    // "throws" is Sync, so its one error answer is already recorded when invoke_handler returns.
    EXPECT_EQ(thrown.calls.load(), 1);
    EXPECT_FALSE(thrown.answer.get_future().get().ok);
}

// There are 5 async and 26 sync names, 31 in all. The number of distinct registered names must
// equal that total, and each listed name must be present with its kind, so no other command can be
// registered.
TEST(CommandTable, HoldsExactlyTheProgramsCommandsWithTheirKinds) {
    const std::set<std::string> async = {"request_screen_recording_permission", "init_midi_async", "start_osc_bridge",
                                         "start_ndi_server", "stop_ndi_server"};
    const std::set<std::string> sync = {
        "list_audio_devices", "start_audio_capture", "stop_audio_capture", "set_beat_sensitivity",
        "is_system_audio_available", "start_system_audio_capture", "stop_system_audio_capture", "get_ndi_status",
        "update_ndi_config", "init_ndi_sender", "stop_ndi_sender", "is_ndi_available", "send_ndi_frame",
        "start_native_capture_cmd", "stop_native_capture_cmd", "get_native_capture_status",
        "is_native_capture_available_cmd", "stop_osc_bridge", "is_osc_bridge_running", "stop_midi_listener",
        "spawn_cdj_bridge", "kill_cdj_bridge", "is_cdj_bridge_spawned", "spawn_ndi_bridge", "kill_ndi_bridge",
        "is_ndi_bridge_spawned"};
    const auto& registry = main::command_registry();
    const auto names = registry.names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), async.size() + sync.size());
    for (const auto& n : sync) {
        const CommandEntry* e = registry.find(n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_EQ(e->kind, CommandKind::Sync) << n;
    }
    for (const auto& n : async) {
        const CommandEntry* e = registry.find(n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_EQ(e->kind, CommandKind::Async) << n;
    }
}
