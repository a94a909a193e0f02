#pragma once
// sivra-headless with the frame server, the stand-in NDI runtime writing what it receives to
// a file, and what the tests look at from outside: listeners, descriptors, memory.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "support/headless_process.hpp"
#include "frame_message_bytes.hpp"
#include "support/ws_test_client.hpp"

namespace sivra::test {
using namespace std::chrono_literals;

inline constexpr unsigned short kPort = 9900;
// How long a wait on something that should come soon may take on a busy machine before the
// test gives up; a passing run never waits this long.
inline constexpr auto kPatience = 30s;

// Polls `done` until it holds or `within` passes; whether it held.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds within = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct Fixture {
    explicit Fixture(std::map<std::string, std::string> extra_env = {}) : app(options(std::move(extra_env))) {}

    sivra::test::HeadlessOptions options(std::map<std::string, std::string> env) {
        env["NDI_RUNTIME_DIR_V6"] = FAKE_NDI_DIR;
        env["FAKE_NDI_LOG"] = fake_log;
        return {SIVRA_HEADLESS_PATH, {}, std::move(env)};
    }

    TempDir dir;
    std::string fake_log = (dir.path() / "fake-ndi.log").string();
    HeadlessProcess app;

    std::size_t count_lines_with(const std::string& text) const {
        std::size_t n = 0;
        for (auto& l : app.lines()) n += l.find(text) != std::string::npos;
        return n;
    }
    // Lets lines already on their way arrive.
    void settle() { std::this_thread::sleep_for(200ms); }

    std::vector<std::string> fake_lines() const {
        std::ifstream in(fake_log);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Waits for a line of the stand-in runtime that contains `text`.
    bool fake_saw(const std::string& text, std::chrono::milliseconds timeout = kPatience) const {
        return eventually([&] { return fake_count(text) > 0; }, timeout);
    }
    std::size_t fake_count(const std::string& text) const {
        std::size_t n = 0;
        for (auto& l : fake_lines()) n += l.find(text) != std::string::npos;
        return n;
    }
    void start_and_wait_ready() {
        auto answer = app.call("start_ndi_server");
        ASSERT_TRUE(answer.contains("ok")) << answer.dump();
        ASSERT_TRUE(app.wait_for_text("[NDI] NDI sender ready - output visible in OBS/vMix", kPatience));
    }
};

inline nlohmann::json status_of(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return nlohmann::json::parse(*text, nullptr, false);
}

// Where sockets listen on the frame server's port, as /proc/net/tcp tells (hex address:port).
inline std::vector<std::string> listeners_on_port() {
    std::ifstream in("/proc/net/tcp");
    std::vector<std::string> out;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sl, local, remote, state;
        fields >> sl >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == "26AC") out.push_back(local);
    }
    return out;
}

// Descriptors the process holds open.
inline std::size_t open_descriptors(pid_t pid) {
    std::size_t n = 0;
    if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (auto* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Resident memory of the process, in bytes.
inline std::uint64_t resident_bytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// A plain TCP connection to the port that sends nothing: a handshake left half-open.
inline int open_silent_connection(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Lets this test process hold as many descriptors as it is allowed to.
inline void raise_descriptor_limit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// True when the server has closed the connection (end of stream or reset) within `wait`.
// One byte is sent first: a connection the listener never took (dropped from a full accept
// queue when it closed) has no server end, and the byte brings its reset.
inline bool closed_by_peer(int fd, std::chrono::milliseconds wait) {
    timeval tv{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)::send(fd, "G", 1, MSG_NOSIGNAL);
    char buf[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return true;
        if (n < 0) return errno == ECONNRESET;
    }
}

} // namespace sivra::test
