#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "main/app_context.hpp"
#include "shell/shell_open.hpp"

namespace fs = std::filesystem;
using namespace sivra;

TEST(ShellOpen, OnlyAddressesOfTheOpenPatternPass) {
    const std::string pattern = main::kShellOpenPattern;
    const char* allowed[] = {
        "https://tavrilume.com/download",
        "http://localhost:3000/",
        "mailto:hello",
        "tel:0123456789",
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
    };
    const char* refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com/",
        "https://",                 // nothing after the scheme
        "HTTPS://example.com",      // schemes are matched as written
        "mailto:someone@example.com", // \w+ admits no "@" or "."
        "tel:+44 20",
        " https://example.com",
        "https://example.com\nfile:///etc/passwd", // "." never crosses a line break
        "x-apple-systempreferences:x",
        "",
    };
    for (const char* a : allowed) EXPECT_TRUE(shell::open_allowed(pattern, a)) << a;
    for (const char* r : refused) EXPECT_FALSE(shell::open_allowed(pattern, r)) << r;
}

TEST(ShellOpen, PlansTheDesktopOpenerOrASettingsApplication) {
    auto only = [](std::set<std::string> present) {
        return [present](const std::string& name) -> std::optional<std::string> {
            if (present.count(name)) return "/usr/bin/" + name;
            return std::nullopt;
        };
    };
    const std::string pane = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

    auto link = shell::plan_open("https://example.com/a b", only({"xdg-open"}));
    EXPECT_EQ(link.argv, (std::vector<std::string>{"/usr/bin/xdg-open", "https://example.com/a b"}));
    EXPECT_FALSE(shell::plan_open("https://example.com", only({})).error.empty());

    auto gnome = shell::plan_open(pane, only({"gnome-control-center", "pavucontrol", "xdg-open"}));
    EXPECT_EQ(gnome.argv, (std::vector<std::string>{"/usr/bin/gnome-control-center", "privacy"}));
    auto pulse = shell::plan_open(pane, only({"pavucontrol", "xdg-open"}));
    EXPECT_EQ(pulse.argv, (std::vector<std::string>{"/usr/bin/pavucontrol"}));
    auto none = shell::plan_open(pane, only({"xdg-open"}));
    EXPECT_TRUE(none.argv.empty());
    EXPECT_NE(none.error.find("no sound or privacy settings application"), std::string::npos);
}

TEST(ShellOpen, LaunchesWithAnArgumentListAndClearSignals) {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("sivra-open-" + std::to_string(rd()));
    fs::create_directories(dir);
    const fs::path out = dir / "args.txt";
    const fs::path opener = dir / "fake-opener";
    // The mask is read with shell built-ins first thing: a shell blocks signals of its own
    // while it forks a command.
    std::ofstream(opener) << "#!/bin/sh\nwhile read -r k v; do [ \"$k\" = SigBlk: ] && mask=$v; done < /proc/$$/status\n"
                          << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; echo \"SigBlk: $mask\"; } > '"
                          << out.string() << ".tmp'\n"
                          << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);

    // The application blocks these in its threads; the opener must not inherit that.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    const std::string tricky = "https://example.com/;touch " + (dir / "pwned").string() + ";$(id)";
    auto error = shell::launch_detached({opener.string(), tricky});
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_FALSE(error.has_value()) << *error;

    for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string count, arg, sigblk;
    std::getline(in, count);
    std::getline(in, arg);
    std::getline(in, sigblk);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, tricky);
    EXPECT_EQ(sigblk, "SigBlk: 0000000000000000");
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    EXPECT_TRUE(shell::launch_detached({(dir / "no-such-program").string()}).has_value());
    fs::remove_all(dir);
}

TEST(ShellOpen, RefusedAddressesNeverLaunch) {
    auto error = shell::shell_open(main::kShellOpenPattern, "file:///etc/passwd");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "shell open refused: file:///etc/passwd is not an allowed address");
}
