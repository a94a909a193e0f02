#include <csignal>
#include <map>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

TEST(ShellOpen, AVeryLongAddressIsRefusedWithoutExhaustingTheStack) {
    const std::string pattern = main::kShellOpenPattern;
    const std::string base = "https://example.com/?q=";
    const std::string longest = base + std::string(shell::kMaxOpenAddress - base.size(), 'a');
    EXPECT_TRUE(shell::open_allowed(pattern, longest));
    const std::string huge = base + std::string(200000, 'a'); // a link a page may well hold
    EXPECT_FALSE(shell::open_allowed(pattern, huge));
    const auto error = shell::shell_open(pattern, huge);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "shell open refused: the address is 200023 bytes long, more than 8192");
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

namespace {

// The status lines ("SigBlk:", "SigIgn:") of our child running `program`, waiting for it to appear.
std::map<std::string, std::string> child_status(const std::string& program) {
    for (int attempt = 0; attempt < 3000; ++attempt) { // up to 30 s on a busy machine
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream in(entry.path() / "status");
            std::map<std::string, std::string> fields;
            std::string line;
            while (std::getline(in, line)) {
                const auto colon = line.find(':');
                if (colon == std::string::npos) continue;
                auto value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(" \t"));
                fields[line.substr(0, colon)] = value;
            }
            if (fields["PPid"] == std::to_string(::getpid()) && fields["Name"] == program) return fields;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

} // namespace

TEST(ShellOpen, LaunchesWithAnArgumentListAndClearSignals) {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("sivra-open-" + std::to_string(rd()));
    fs::create_directories(dir);
    const fs::path out = dir / "args.txt";
    const fs::path opener = dir / "fake-opener";
    std::ofstream(opener) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" << out.string()
                          << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);

    const std::string tricky = "https://example.com/;touch " + (dir / "pwned").string() + ";$(id)";
    ASSERT_FALSE(shell::launch_detached({opener.string(), tricky}).has_value());
    for (int i = 0; i < 3000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, tricky);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_TRUE(shell::launch_detached({(dir / "no-such-program").string()}).has_value());
    fs::remove_all(dir);
}

TEST(ShellOpen, OpenerInheritsNoSocketOfOurs) {
    // Sockets of the asynchronous runtime are opened without close-on-exec, as this one is.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(sock, &st), 0);
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("sivra-open-fds-" + std::to_string(rd()));
    fs::create_directories(dir);
    const fs::path out = dir / "fds.txt";
    const fs::path opener = dir / "fake-opener";
    std::ofstream(opener) << "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > '" << out.string()
                          << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);

    const auto error = shell::launch_detached({opener.string()});
    ::close(sock);
    ASSERT_FALSE(error.has_value()) << *error;
    for (int i = 0; i < 3000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    const std::string fds((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(fds.empty());
    EXPECT_EQ(fds.find("socket:[" + std::to_string(st.st_ino) + "]"), std::string::npos) << fds;
    fs::remove_all(dir);
}

TEST(ShellOpen, OpenerDoesNotInheritOurSignalSettings) {
    // The application blocks SIGINT/SIGTERM in its threads and ignores SIGPIPE. A program that
    // does not reset them itself (sleep) shows what the opener is given.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    auto previous_pipe = std::signal(SIGPIPE, SIG_IGN);
    auto error = shell::launch_detached({"/bin/sleep", "7.25"});
    std::signal(SIGPIPE, previous_pipe);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_FALSE(error.has_value()) << *error;

    auto status = child_status("sleep");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status["SigBlk"], "0000000000000000");
    const unsigned long ignored = std::stoul(status["SigIgn"], nullptr, 16);
    EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0ul);
    ::kill(std::stoi(status["Pid"]), SIGKILL);
}

TEST(ShellOpen, RefusedAddressesNeverLaunch) {
    auto error = shell::shell_open(main::kShellOpenPattern, "file:///etc/passwd");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "shell open refused: file:///etc/passwd is not an allowed address");
}
