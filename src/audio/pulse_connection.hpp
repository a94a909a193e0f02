#pragma once
// One connection to the PulseAudio server (PipeWire desktops serve the same protocol): a
// threaded main loop running on its own thread and a context on it. Queries block the
// calling thread until the server answers or the connection dies; they throw PulseError.
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pulse/pulseaudio.h>

namespace sivra::audio {

class PulseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PulseSourceInfo {
    std::string name;        // the server's name, used to open it
    std::string description; // what users see; our device id and name
    pa_sample_spec spec{};   // its native format
};

struct PulseServerInfo {
    std::string default_source;
    std::string default_sink;
};

class PulseConnection {
public:
    explicit PulseConnection(const char* client_name);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Sources in the server's order, monitors of sinks included.
    std::vector<PulseSourceInfo> sources();
    std::optional<PulseSourceInfo> source_by_name(const std::string& name);
    PulseServerInfo server_info();
    std::size_t sink_count();

    // True once the connection has died (server gone); set from the main loop's thread.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    std::string failure_text() const;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    // Holds the main loop's lock (needed for every call into the library from outside it).
    class Lock {
    public:
        explicit Lock(const PulseConnection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // With the lock held: waits until `op` completes; throws when the connection dies.
    void wait(pa_operation* op);
    [[noreturn]] void fail_with_context_error() const;

private:
    static void on_context_state(pa_context* c, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> failed_{false};
    std::atomic<int> error_{0};
};

} // namespace sivra::audio
