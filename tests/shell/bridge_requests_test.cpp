// The bridge's page gate, met by requests whose page the navigation policy would never have
// let in: a page that is not the application's gets no answer and leaves a log line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "main/app_context.hpp"
#include "main/bounded_json.hpp"
#include "main/dispatcher.hpp"
#include "platform/log.hpp"
#include "shell/bridge_requests.hpp"
#include "support/log_capture.hpp"

using namespace sivra;

namespace {

const std::vector<std::string> kDevelopmentOrigins = {"sivra://localhost", "http://localhost:3000"};
const std::vector<std::string> kReleaseOrigins = {"sivra://localhost"};

const CommandRegistry& test_commands() {
    static const CommandRegistry registry = [] {
        CommandRegistry r;
        r.add("echo", CommandKind::Sync,
              [](const CommandContext& c) { return CommandAnswer::json(c.args.required("value").dump()); });
        return r;
    }();
    return registry;
}

// A window showing `page`, with the program's real dispatcher and the generated capability
// set behind it; it keeps everything a request did to it.
class RecordingWindow final : public shell::BridgePeer {
public:
    RecordingWindow(std::string label, std::string page, std::vector<std::string> own)
        : label_(std::move(label)), page_(std::move(page)), own_(std::move(own)),
          capability_(main::build_generated_context().capability) {}

    const std::string& label() const override { return label_; }
    std::string page_url() const override { return page_; }
    const std::vector<std::string>& own_origins() const override { return own_; }
    const main::Capability& capability() const override { return capability_; }

    std::function<void(CommandAnswer)> answer_channel(std::int64_t id) override {
        return [this, id](CommandAnswer a) { answers.emplace_back(id, std::move(a)); };
    }
    bool invoke(main::CommandCall call) override {
        reached.push_back("invoke " + call.name);
        return main::invoke_handler(test_commands(), nullptr, std::move(call));
    }
    CommandAnswer run_operation(std::string_view area, std::string_view op, const nlohmann::json&) override {
        reached.push_back("op " + std::string(area) + ":" + std::string(op));
        return CommandAnswer::string("ran");
    }
    void subscribe(const std::string& event) override { reached.push_back("listen " + event); }
    void unsubscribe(const std::string& event) override { reached.push_back("unlisten " + event); }
    void emit_all(const std::string& event, std::string) override { reached.push_back("emit " + event); }

    std::vector<std::pair<std::int64_t, CommandAnswer>> answers;
    std::vector<std::string> reached;

private:
    std::string label_, page_;
    std::vector<std::string> own_;
    main::Capability capability_;
};


constexpr const char* kUnanswered = "left a bridge request unanswered";
constexpr const char* kHeldBack = "more bridge requests from pages that are not the application's were not logged";

std::string nested_too_deep() {
    const std::string args = std::string(main::kMaxRequestDepth + 1, '[') + std::string(main::kMaxRequestDepth + 1, ']');
    return R"({"id":7,"kind":"invoke","cmd":"echo","args":)" + args + "}";
}

// Every kind of request a page can post, including the ones an own page gets an error for.
const std::vector<std::string>& every_kind_of_request() {
    static const std::vector<std::string> requests = {
        R"({"id":1,"kind":"invoke","cmd":"echo","args":{"value":"secret"}})",
        R"({"id":2,"kind":"invoke","cmd":"no_such_command"})",
        R"({"id":3,"kind":"invoke","cmd":"echo","args":5})",
        R"({"id":4,"kind":"op","area":"app","op":"version"})",
        R"({"id":5,"kind":"op","area":"shell","op":"execute"})",
        R"({"id":6,"kind":"emit","event":"deck-load","payload":"{\"deck\":1}"})",
        R"({"id":8,"kind":"listen","event":"audio-levels"})",
        R"({"id":9,"kind":"unlisten","event":"audio-levels"})",
        R"({"id":10,"kind":"teleport"})",
        R"({"kind":"invoke","cmd":"echo"})",
        "not json",
        nested_too_deep(),
    };
    return requests;
}

TEST(BridgeRequests, APageThatIsNotTheApplicationsGetsNoAnswerAndOneLogLine) {
    struct Case {
        const char* page;
        const std::vector<std::string>* own;
    };
    const Case cases[] = {
        {"https://example.com/", &kDevelopmentOrigins},
        {"file:///root/Videos/Laser%20Grid.html", &kDevelopmentOrigins},
        {"sivra://localhost.evil/index.html", &kDevelopmentOrigins},
        {"sivra://localhost:8080/index.html", &kDevelopmentOrigins},
        {"http://localhost:3000@example.com/", &kDevelopmentOrigins},
        {"http://127.0.0.1:3000/", &kDevelopmentOrigins},
        // A release run: the development server's page is not the application's.
        {"http://localhost:3000/", &kReleaseOrigins},
        {"data:text/html,<script>1</script>", &kDevelopmentOrigins},
        {"about:blank", &kDevelopmentOrigins},
        {"", &kDevelopmentOrigins},
    };
    for (const auto& c : cases) {
        for (const auto& request : every_kind_of_request()) {
            SCOPED_TRACE(std::string(c.page) + " posted " + request.substr(0, 80));
            sivra::test::LogCapture log;
            platform::SharedLogBudget budget;
            RecordingWindow window("main", c.page, *c.own);
            shell::route_bridge_request(window, request, budget);
            EXPECT_TRUE(window.answers.empty()) << window.answers.front().second.body;
            EXPECT_TRUE(window.reached.empty()) << window.reached.front();
            const auto lines = log.containing(kUnanswered);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("[WARN] [Shell] Window 'main' left a bridge request unanswered: its page " +
                                    std::string(c.page) + " is not the application's"),
                      std::string::npos)
                << lines[0];
            EXPECT_EQ(log.lines().size(), 1u);
        }
    }
}

TEST(BridgeRequests, AFloodFromAForeignPageLogsOnlyItsBudget) {
    sivra::test::LogCapture log;
    // No refill within the test: whatever the machine's pace, three lines pass.
    platform::SharedLogBudget budget(3, std::chrono::hours(1));
    RecordingWindow window("main", "https://example.com/", kDevelopmentOrigins);
    constexpr int kRequests = 500;
    for (int i = 0; i < kRequests; ++i)
        shell::route_bridge_request(window, R"({"id":)" + std::to_string(i) + R"(,"kind":"invoke","cmd":"echo"})", budget);
    EXPECT_TRUE(window.answers.empty());
    EXPECT_TRUE(window.reached.empty());
    EXPECT_EQ(log.containing(kUnanswered).size(), 3u);
    // A flood that outlasted a second tells how many it held back; never more than it had.
    std::uint64_t told = 0;
    for (const auto& line : log.containing(kHeldBack)) {
        const auto start = line.find("[Shell] ") + 8;
        told += std::stoull(line.substr(start, line.find(' ', start) - start));
    }
    EXPECT_LE(told, static_cast<std::uint64_t>(kRequests - 3));
}

std::string echo_request(int id) { return R"({"id":)" + std::to_string(id) + R"(,"kind":"invoke","cmd":"echo"})"; }

TEST(BridgeRequests, OnceTheBudgetLetsALineThroughAgainItTellsExactlyHowManyWereNotLogged) {
    sivra::test::LogCapture log;
    // The budget's own clock, stepped by the test: no second passes unless the test says so.
    auto now = platform::LogBudget::Clock::time_point{} + std::chrono::hours(1);
    platform::SharedLogBudget budget(3, std::chrono::seconds(1), [&now] { return now; });
    RecordingWindow window("main", "https://example.com/", kDevelopmentOrigins);
    const std::string unanswered =
        "[Shell] Window 'main' left a bridge request unanswered: its page https://example.com/ is not the application's";
    auto told = [](int n) {
        return "[Shell] " + std::to_string(n) +
               " more bridge requests from pages that are not the application's were not logged";
    };
    int id = 0;
    auto flood = [&](int n) {
        for (int i = 0; i < n; ++i) shell::route_bridge_request(window, echo_request(id++), budget);
    };

    flood(40);
    EXPECT_EQ(log.messages("tavrilume_sivra::shell", "WARN"), std::vector<std::string>(3, unanswered));
    // A second on, the next request is logged again, after the count of the 37 that were not.
    now += std::chrono::seconds(1);
    flood(1);
    // And the next summary counts only what was held back since the last one.
    flood(5);
    now += std::chrono::seconds(1);
    flood(1);

    std::vector<std::string> expected(3, unanswered);
    expected.insert(expected.end(), {told(37), unanswered, told(5), unanswered});
    EXPECT_EQ(log.messages("tavrilume_sivra::shell", "WARN"), expected);
    EXPECT_TRUE(window.answers.empty());
}

TEST(BridgeRequests, AllWindowsAndAllTheirRequestsShareOneRefusalLogBudget) {
    sivra::test::LogCapture log;
    RecordingWindow windows[] = {
        {"main", "https://example.com/", kDevelopmentOrigins},
        {"hud", "file:///root/Videos/Laser%20Grid.html", kDevelopmentOrigins},
        {"probe", "about:blank", kDevelopmentOrigins},
    };
    constexpr int kPerWindow = 200;
    const auto began = std::chrono::steady_clock::now();
    for (auto& window : windows)
        for (int i = 0; i < kPerWindow; ++i) shell::route_window_request(window, echo_request(i));
    const auto lasted = std::chrono::steady_clock::now() - began;
    for (const auto& window : windows) {
        EXPECT_TRUE(window.answers.empty()) << window.label();
        EXPECT_TRUE(window.reached.empty()) << window.label();
    }
    // Ten lines, and one more for each whole second the flood lasted (a loaded machine may take
    // that long): far fewer than a budget per window or per request would let through.
    const auto allowed = 10 + static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(lasted).count());
    const auto logged = log.count(kUnanswered);
    EXPECT_GE(logged, 10u);
    EXPECT_LE(logged, allowed) << "of " << 3 * kPerWindow << " refused requests in "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(lasted).count() << " ms";
}

TEST(BridgeRequests, TheApplicationsOwnPagesKeepTheirAnswers) {
    struct Case {
        const char* label;
        const char* page;
        const std::vector<std::string>* own;
        std::string request;
        bool ok;
        std::string answer;
        const char* reached; // nullptr: nothing beyond the bridge was reached
    };
    const Case cases[] = {
        {"main", "sivra://localhost/index.html", &kReleaseOrigins,
         R"({"id":1,"kind":"invoke","cmd":"echo","args":{"value":[1,"a"]}})", true, R"([1,"a"])", "invoke echo"},
        {"hud", "sivra://localhost/hud.html?x=1#y", &kDevelopmentOrigins,
         R"({"id":1,"kind":"invoke","cmd":"echo","args":{"value":2}})", true, "2", "invoke echo"},
        {"main", "http://localhost:3000/", &kDevelopmentOrigins, R"({"id":1,"kind":"invoke","cmd":"no_such_command"})",
         false, "command no_such_command not found", "invoke no_such_command"},
        {"main", "sivra://localhost/index.html", &kReleaseOrigins, R"({"id":1,"kind":"invoke","cmd":"echo","args":5})",
         false, "invalid args for command echo: expected an object", nullptr},
        {"main", "sivra://localhost/index.html", &kReleaseOrigins, R"({"id":1,"kind":"invoke","cmd":"echo","args":{}})",
         false, "command echo missing required key value", "invoke echo"},
        {"main", "SIVRA://LOCALHOST/index.html", &kReleaseOrigins, nested_too_deep(), false, main::too_deep_message(),
         nullptr},
        {"main", "sivra://localhost/index.html", &kReleaseOrigins, R"({"id":1,"kind":"op","area":"app","op":"version"})",
         true, R"("ran")", "op app:version"},
        {"probe", "sivra://localhost/index.html", &kReleaseOrigins, R"({"id":1,"kind":"op","area":"app","op":"version"})",
         false, "operation app:version not allowed for window probe", nullptr},
        {"main", "sivra://localhost/index.html", &kReleaseOrigins, R"({"id":1,"kind":"listen","event":"audio-levels"})",
         true, "null", "listen audio-levels"},
        {"main", "sivra://localhost/index.html", &kReleaseOrigins, R"({"id":1,"kind":"teleport"})", false,
         "unknown bridge request kind 'teleport'", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " at " + c.page + " posted " + c.request.substr(0, 80));
        sivra::test::LogCapture log;
        platform::SharedLogBudget budget;
        RecordingWindow window(c.label, c.page, *c.own);
        shell::route_bridge_request(window, c.request, budget);
        ASSERT_EQ(window.answers.size(), 1u);
        const auto& [id, answer] = window.answers[0];
        EXPECT_EQ(id, c.request == nested_too_deep() ? 7 : 1);
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.body, c.answer);
        EXPECT_EQ(window.reached, c.reached ? std::vector<std::string>{c.reached} : std::vector<std::string>{});
        EXPECT_TRUE(log.containing(kUnanswered).empty());
    }
}

} // namespace
