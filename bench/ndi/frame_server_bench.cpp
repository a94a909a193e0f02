// Frame-server intake on loopback: 1920x1080 UYVY frame messages sent as fast as the server
// takes them, against a Node.js `ws` server fed by the same client; and 8 clients at once
// for a while with the process's resident memory sampled every second.
//
//   npm ci --prefix bench/node          (once: the reference server's package)
//   build/bin/ndi_server_bench          (SIVRA_BENCH_FRAMES, SIVRA_BENCH_LOAD_SECONDS adjust)
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "fake_runtime_access.hpp"
#include "main/process_state.hpp"
#include "ndi/frame_server.hpp"
#include "raw_ws_client.hpp"

using namespace std::chrono_literals;
using sivra::bench::RawWsClient;

namespace {
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint16_t kNodePort = 9911;

// An unset or empty variable gives the fallback; text atoi cannot read gives 0.
int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Built on the first call and shared by every sender thread afterwards; format 2 means 2 bytes per
// pixel, so the payload is 9 + 1920 * 1080 * 2 = 4,147,209 bytes behind a 14-byte frame header.
const std::vector<std::uint8_t>& uyvy_wire() {
    static const auto wire = RawWsClient::encode_binary(sivra::bench::frame_message(2, kWidth, kHeight, 0x80));
    return wire;
}

// The second field of /proc/self/statm is the resident page count; times the page size and divided
// by 2^20 it gives MiB.
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The lambda runs only on the first call, so the server starts at most once per process; it polls
// the running flag up to 100 times at 20 ms, about 2 s. Later calls only repeat the message when
// that start failed.
void ensure_native_server() {
    static bool started = [] {
        auto answer = sivra::ndi::start_server();
        for (int i = 0; i < 100 && !sivra::NDI_SERVER_RUNNING.running(); ++i) std::this_thread::sleep_for(20ms);
        return answer.ok && sivra::NDI_SERVER_RUNNING.running();
    }();
    if (!started) std::fprintf(stderr, "frame server did not start\n");
}

// The count accumulates over the whole process, so each benchmark takes the difference across its
// own run.
std::uint64_t frames_at_runtime() { return sivra::test::fake_ndi().frames_seen; }

// Sends `frames` messages on one connection and waits until the server has taken them all.
double send_frames(std::uint16_t port, int frames, std::string& error) {
    RawWsClient client;
    error = client.connect(port);
    if (!error.empty()) return 0;
    // Timing starts after the handshake and ends when close_and_wait returns, so it covers the
    // server taking every frame, not only the client's writes.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        if (!client.send(uyvy_wire())) {
            error = "send failed";
            return 0;
        }
    client.close_and_wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Intake1080pUyvy_Sivra(benchmark::State& state) {
    ensure_native_server();
    const int frames = env_int("SIVRA_BENCH_FRAMES", 600);
    for (auto _ : state) {
        const auto before = frames_at_runtime();
        std::string error;
        const double seconds = send_frames(sivra::ndi::NDI_SERVER_PORT, frames, error);
        if (!error.empty()) return state.SkipWithError(error.c_str());
        // Only frames that reached the runtime count, so frames_per_s can be lower than frames /
        // seconds.
        const auto taken = frames_at_runtime() - before;
        state.counters["frames_per_s"] = static_cast<double>(taken) / seconds;
        state.counters["frames_taken"] = static_cast<double>(taken);
    }
}

void BM_Intake1080pUyvy_NodeWs(benchmark::State& state) {
    const char* other = std::getenv("SIVRA_BENCH_NODE_SCRIPT"); // e.g. a copy beside other packages
    const std::filesystem::path script = other && *other ? other : NODE_SINK_SCRIPT;
    // The ws package is looked for in node_modules beside the script, whichever path was chosen.
    if (!std::filesystem::exists(script.parent_path() / "node_modules" / "ws"))
        return state.SkipWithError("run `npm ci --prefix bench/node` first");
    // The child's stdout goes into this pipe: its first line must start with "ready", and after
    // SIGTERM it writes an "accepted N" line, as parsed below.
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execlp("node", "node", script.c_str(), std::to_string(kNodePort).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* from_node = fdopen(out[0], "r");
    char line[128] = {0};
    // Blocks until node prints its first line; rfind(..., 0) == 0 is a starts-with test.
    const bool ready = std::fgets(line, sizeof line, from_node) && std::string(line).rfind("ready", 0) == 0;
    const int frames = env_int("SIVRA_BENCH_FRAMES", 600);
    for (auto _ : state) {
        if (!ready) {
            state.SkipWithError("node server did not start");
            break;
        }
        std::string error;
        const double seconds = send_frames(kNodePort, frames, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        // SIGTERM comes only after every frame is sent and the connection is closed; a missing or
        // unreadable reply leaves accepted at 0.
        kill(pid, SIGTERM);
        unsigned long accepted = 0;
        if (std::fgets(line, sizeof line, from_node)) std::sscanf(line, "accepted %lu", &accepted);
        state.counters["frames_per_s"] = static_cast<double>(accepted) / seconds;
        state.counters["frames_taken"] = static_cast<double>(accepted);
    }
    // SIGKILL and waitpid reap the child on every path out of the loop, including after it has
    // already exited.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::fclose(from_node);
}

void BM_Load8Clients1080p(benchmark::State& state) {
    ensure_native_server();
    const int seconds = env_int("SIVRA_BENCH_LOAD_SECONDS", 30);
    for (auto _ : state) {
        const auto before = frames_at_runtime();
        std::atomic<bool> stop{false};
        // Counted after each successful send and compared below with what the runtime saw, giving
        // counts_match.
        std::atomic<std::uint64_t> sent{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c) {
            // Each thread shares the atomics by reference; a failed connect or send counts one
            // failure and returns without closing.
            clients.emplace_back([&] {
                RawWsClient client;
                if (!client.connect(sivra::ndi::NDI_SERVER_PORT).empty()) {
                    failures += 1;
                    return;
                }
                while (!stop.load()) {
                    if (!client.send(uyvy_wire())) {
                        failures += 1;
                        return;
                    }
                    sent += 1;
                }
                client.close_and_wait();
            });
        }
        std::vector<double> rss;
        // Resident memory is sampled on this thread, once a second, while the eight senders run.
        for (int s = 0; s < seconds; ++s) {
            std::this_thread::sleep_for(1s);
            rss.push_back(resident_mb());
        }
        stop = true;
        for (auto& t : clients) t.join();
        const auto taken = frames_at_runtime() - before;
        // The first three samples are taken as warm-up: settled is index 3, the fourth one-second
        // sample. With three or fewer samples the first is used and the peak loop does not run.
        const double settled = rss.size() > 3 ? rss[3] : rss.front();
        double peak_after = settled;
        for (std::size_t i = 3; i < rss.size(); ++i) peak_after = std::max(peak_after, rss[i]);
        state.counters["frames_sent"] = static_cast<double>(sent.load());
        state.counters["frames_taken"] = static_cast<double>(taken);
        state.counters["counts_match"] = sent.load() == taken ? 1 : 0;
        state.counters["client_failures"] = failures.load();
        // Divided by the configured duration, not the measured one, so the time spent joining the
        // senders is left out.
        state.counters["frames_per_s"] = static_cast<double>(taken) / seconds;
        state.counters["rss_mb_at_3s"] = settled;
        state.counters["rss_mb_peak_after_3s"] = peak_after;
        state.counters["rss_mb_end"] = rss.back();
    }
}
} // namespace

// One iteration with real time, since the work happens on other threads and in another process.
BENCHMARK(BM_Intake1080pUyvy_Sivra)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intake1080pUyvy_NodeWs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load8Clients1080p)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The stand-in runtime counts what the sender hands over, without keeping copies.
    setenv("NDI_RUNTIME_DIR_V6", FAKE_NDI_DIR, 1);
    setenv("FAKE_NDI_KEEP", "0", 1);
    // The variables are set before Initialize, so the server started later inside the benchmarks
    // sees them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
