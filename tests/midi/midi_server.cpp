/*
 * Starts a private JACK server for the tests when the backend is JACK, and stops it again. With
 * ALSA nothing is started and start reports success. find_on_path locates jackd. start exports the
 * server name before launching jackd, so later clients of this process and its children join that
 * server. It then probes until the server takes a client. stop must follow a successful start to
 * end the server.
 */
#include "midi_server.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace sivra::midi::testing {
namespace {

// Returns the first PATH entry where `program` is executable, or nullopt. When PATH is unset, only
// /usr/bin and /bin are searched.
std::optional<std::string> find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const auto candidate = std::filesystem::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> MidiServer::start() {
    if (default_backend() != MidiBackend::Jack) return std::nullopt;
    const auto jackd = find_on_path("jackd");
    // missing_jackd tests for the leading "no jackd", so this wording must keep that prefix.
    if (!jackd) return "no jackd binary on PATH (install jackd2)";

    // The pid in the name keeps concurrent test processes on separate servers.
    const std::string name = "sivra-midi-test-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1); // for this process and the children it starts
    // A client slow on a busy machine gets ten seconds before the server counts it out.
    jackd_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        *jackd, "-n", name, "--no-realtime", "-t", "10000", "-d", "dummy", "-r", "48000", "-p", "256"});
    if (!jackd_->started()) return "jackd could not be started";

    auto system = make_rtmidi_system(MidiBackend::Jack);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Creates a probe client every 100 ms until one succeeds. A jackd that exits ends the wait
    // early instead of burning the full 30 s.
    while (std::chrono::steady_clock::now() < deadline) {
        if (!jackd_->running()) return "jackd ended at start";
        if (system->create_client("sivra-test-probe")) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "jackd did not accept clients within 30 s";
}

void MidiServer::stop() {
    // SIGTERM with five seconds' grace. Calling stop without a started server only resets the
    // empty pointer.
    if (jackd_) jackd_->stop(SIGTERM, std::chrono::seconds(5));
    jackd_.reset();
}

} // namespace sivra::midi::testing
