#include <gtest/gtest.h>

#include "main/app_context.hpp"
#include "shell/host_script.hpp"
#include "shell/operation_gate.hpp"

using namespace sivra;

TEST(OperationGate, GrantsHostOperationsToMainAndHudPagesOnly) {
    const main::AppContext context = main::build_generated_context();
    const std::vector<std::string> local = {"sivra://localhost", "http://localhost:3000"};
    struct Case {
        const char* label;
        const char* page;
        const char* area;
        const char* op;
        const char* refusal; // nullptr: allowed
    };
    const Case cases[] = {
        {"main", "sivra://localhost/index.html", "app", "version", nullptr},
        {"hud", "sivra://localhost/hud.html", "webview", "create_webview_window", nullptr},
        {"hud", "sivra://localhost/hud.html", "event", "emit", nullptr},
        {"main", "http://localhost:3000/", "window", "set_fullscreen", nullptr},
        {"probe", "sivra://localhost/index.html", "app", "version", "operation app:version not allowed for window probe"},
        {"probe", "sivra://localhost/index.html", "event", "listen", "operation event:listen not allowed for window probe"},
        {"main", "sivra://localhost/index.html", "shell", "execute", "operation shell:execute not allowed for window main"},
        {"main", "sivra://localhost/index.html", "shell", "spawn", "operation shell:spawn not allowed for window main"},
        {"main", "https://example.com/", "app", "version", "operation app:version not allowed for page https://example.com/"},
        {"main", "http://localhost:3001/", "app", "version", "operation app:version not allowed for page http://localhost:3001/"},
        {"main", "", "app", "version", "operation app:version not allowed for page "},
    };
    for (const auto& c : cases) {
        auto refusal = shell::check_operation(context.capability, c.label, c.page, local, c.area, c.op);
        if (c.refusal)
            EXPECT_EQ(refusal.value_or("<allowed>"), c.refusal) << c.label << " " << c.area << ":" << c.op;
        else
            EXPECT_FALSE(refusal.has_value()) << *refusal;
    }
}

TEST(OperationGate, OwnPagesAreThoseOfTheChosenOrigins) {
    // Development mode: the embedded front end and the development server are both own pages.
    const std::vector<std::string> local = {"sivra://localhost", "http://localhost:3000"};
    struct Case {
        const char* page;
        bool allowed;
    };
    const Case cases[] = {
        {"sivra://localhost/index.html", true},
        {"sivra://localhost/hud.html?x=1#y", true},
        {"SIVRA://LOCALHOST/index.html", true},
        {"http://localhost:3000/", true},
        {"file:///root/Videos/Laser%20Grid.html", false},
        {"file:///root/Videos/Laser%20Grid.mp4", false},
        {"https://example.com/", false},
        {"http://localhost:3001/", false},
        {"http://localhost/", false},
        {"http://127.0.0.1:3000/", false},
        {"http://localhost:3000@example.com/", false},
        {"sivra://localhost.example.com/index.html", false},
        {"blob:sivra://localhost/5f0e", false},
        {"data:text/html,<script>1</script>", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::is_own_page(c.page, local), c.allowed) << c.page;
    // A release run: the development server is nobody's own page.
    EXPECT_FALSE(shell::is_own_page("http://localhost:3000/", {"sivra://localhost"}));
}

TEST(OperationGate, OriginsOfPageUrls) {
    EXPECT_EQ(shell::url_origin("sivra://localhost/index.html"), "sivra://localhost");
    EXPECT_EQ(shell::url_origin("HTTP://LocalHost:3000/?q#x"), "http://localhost:3000");
    EXPECT_EQ(shell::url_origin("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
    EXPECT_EQ(shell::url_origin("about:blank"), "");
    EXPECT_EQ(shell::url_origin("file:///etc/passwd"), "");
}

TEST(HostScript, CarriesTheWindowLabelAsAJsonString) {
    const std::string script =
        shell::host_script("hud\"</script>", "http://127.0.0.1:1/t/", {"sivra://localhost", "http://localhost:3000"});
    EXPECT_NE(script.find("var label = \"hud\\\"</script>\";"), std::string::npos);
    EXPECT_NE(script.find("var mediaBase = \"http://127.0.0.1:1/t/\";"), std::string::npos);
    EXPECT_NE(script.find("var ownOrigins = [\"sivra://localhost\",\"http://localhost:3000\"];"), std::string::npos);
    EXPECT_EQ(script.find("__LABEL__"), std::string::npos);
    EXPECT_EQ(script.find("__MEDIA_BASE__"), std::string::npos);
    EXPECT_EQ(script.find("__OWN_ORIGINS__"), std::string::npos);
}

TEST(HostScript, IsOfferedOnlyToTheOwnOriginsHosts) {
    EXPECT_EQ(shell::host_script_patterns({"sivra://localhost", "http://localhost:3000", "http://127.0.0.1:8123",
                                           "http://[::1]:3000", "http://[::1]"}),
              (std::vector<std::string>{"sivra://localhost/*", "http://localhost/*", "http://127.0.0.1/*",
                                        "http://[::1]/*"}));
}
