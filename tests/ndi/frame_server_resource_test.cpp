// The frame server's resources with explicit bounds, under a minute of hostile local
// traffic: descriptors held by half-open handshakes come back after their time-out, a good
// client is answered throughout, and memory stays within 64 MB of the idle figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>

#include "frame_server_fixture.hpp"

using namespace std::chrono_literals;
using namespace sivra::test;

namespace {
// Descriptors of the server process once everything it has let go of is closed.
bool descriptors_back_to(pid_t pid, std::size_t idle, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (open_descriptors(pid) > idle) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

// The kinds of line logged from `from` on (digits left out), most frequent first.
std::string most_frequent(const std::vector<std::string>& lines, std::size_t from) {
    std::map<std::string, std::size_t> kinds;
    for (std::size_t i = from; i < lines.size(); ++i) {
        std::string kind;
        for (char c : lines[i].substr(0, 160)) kind += std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
        ++kinds[kind];
    }
    std::vector<std::pair<std::size_t, std::string>> sorted;
    for (auto& [kind, n] : kinds) sorted.emplace_back(n, kind);
    std::sort(sorted.rbegin(), sorted.rend());
    std::string out;
    for (std::size_t i = 0; i < sorted.size() && i < 8; ++i) out += std::to_string(sorted[i].first) + " " + sorted[i].second + "\n";
    return out;
}

// Loops `body` on its own thread until stopped; each pass gets a fresh client.
class Attacker {
public:
    explicit Attacker(std::function<void(WsTestClient&)> body)
        : thread_([this, body = std::move(body)] {
              while (running_.load()) {
                  WsTestClient c;
                  if (c.connect(kPort)) continue;
                  c.set_receive_timeout(50ms);
                  for (int i = 0; i < 200 && running_.load(); ++i) body(c);
                  c.close();
              }
          }) {}
    ~Attacker() {
        running_.store(false);
        thread_.join();
    }

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};
} // namespace

TEST(FrameServerResources, HalfOpenHandshakesAndAMinuteOfHostileTraffic) {
    raise_descriptor_limit();
    Fixture f;
    f.start_and_wait_ready();
    {
        WsTestClient warm; // the first client sets up what every later one reuses
        ASSERT_FALSE(warm.connect(kPort));
        ASSERT_TRUE(warm.read_text());
        warm.close();
    }
    std::this_thread::sleep_for(500ms);
    const pid_t pid = f.app.pid();
    const std::size_t idle_descriptors = open_descriptors(pid);
    const std::uint64_t idle_memory = resident_bytes(pid);

    // 2,000 handshakes that never finish, then a good client.
    std::vector<int> silent;
    for (int i = 0; i < 2000; ++i) {
        const int fd = open_silent_connection(kPort);
        ASSERT_GE(fd, 0) << i;
        silent.push_back(fd);
    }
    {
        // Answered while the half-open handshakes still wait (none has timed out yet), not
        // once their 30 s have freed the server.
        WsTestClient good;
        ASSERT_FALSE(good.connect(kPort));
        ASSERT_TRUE(good.read_text());
        EXPECT_EQ(f.count_lines_with("[NDI] WebSocket handshake failed: timed out"), 0u);
        good.close();
    }

    // A minute of nested configs, oversized names and texts, and invalid frames.
    const std::size_t lines_before = f.app.lines().size();
    const auto attack_began = std::chrono::steady_clock::now();
    {
        const std::string nested = R"({"type":"config","junk":)" + std::string(30000, '[') + std::string(30000, ']') +
                                   R"(,"frameRate":60})";
        const std::string long_name = R"({"type":"config","name":")" + std::string(4096, 'n') + R"("})";
        const std::string too_long(70 * 1024, ' ');
        Attacker configs([&](WsTestClient& c) { (void)c.send_text(nested); });
        Attacker names([&](WsTestClient& c) {
            (void)c.send_text(long_name);
            (void)c.send_text(too_long); // ends the connection; the next pass reconnects
        });
        Attacker frames([&](WsTestClient& c) {
            (void)c.send_binary({0, 1});
            (void)c.send_binary(frame_message(1, 1024, 1024, std::vector<std::uint8_t>(1u << 20, 7)));
        });
        Attacker churn([&](WsTestClient& c) { (void)c.read_text(); });
        for (int second = 0; second < 60; ++second) {
            std::this_thread::sleep_for(1s);
            // The good client is still answered while it goes on.
            if (second % 15 == 14) {
                WsTestClient good;
                EXPECT_FALSE(good.connect(kPort)) << "second " << second;
                EXPECT_TRUE(good.read_text()) << "second " << second;
            }
        }
    }
    std::this_thread::sleep_for(1s);
    const std::uint64_t after_memory = resident_bytes(pid);
    EXPECT_LT(after_memory, idle_memory + (64u << 20))
        << "idle " << (idle_memory >> 20) << " MiB, after " << (after_memory >> 20) << " MiB";
    // The half-open handshakes have long passed their 30 s; the attackers are gone.
    EXPECT_TRUE(descriptors_back_to(pid, idle_descriptors, 60s))
        << "idle " << idle_descriptors << ", now " << open_descriptors(pid);
    // What peers can make it log is rate-limited, reconnecting or not: a burst of 50 reports,
    // then 20 a second and a summary a second, each report at most two lines (a config
    // message's warning and its update). A busy machine stretches the minute, so the bound
    // follows the time it really took, with a quarter for margin; a logger without a limit
    // writes thousands of lines a second.
    const std::size_t logged = f.app.lines().size() - lines_before;
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - attack_began).count();
    EXPECT_LT(static_cast<double>(logged), 1.25 * 2 * (50 + 21 * seconds))
        << "lines logged in " << seconds << " s of hostile traffic; most often:\n" << most_frequent(f.app.lines(), lines_before);
    EXPECT_EQ(f.app.call("get_ndi_status")["ok"]["clients"], 0);
    for (int fd : silent) ::close(fd);
    EXPECT_EQ(f.app.finish(), 0);
}
