#pragma once
// One connection to the PulseAudio server (PipeWire desktops serve the same protocol): a
// threaded main loop running on its own thread and a context on it. Connecting and every query
// block the calling thread until the server answers, the connection dies or the answer deadline
// passes; they throw PulseError, or PulseNoAnswer at the deadline. Without a deadline a server
// that accepted the socket and then stalled (stopped, or hung) would hold the caller until
// libpulse's own reply timeout, half a minute later, and some callers are the window's thread.
#include <atomic>
#include <chrono>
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

// The server did not answer in time: it may be there, but stalled.
class PulseNoAnswer : public PulseError {
public:
    explicit PulseNoAnswer(std::chrono::milliseconds deadline);
};

// How long the connection waits for each answer of the server.
inline constexpr std::chrono::milliseconds kPulseAnswerDeadline{3000};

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
    explicit PulseConnection(const char* client_name, std::chrono::milliseconds deadline = kPulseAnswerDeadline);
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

    // With the lock held: waits until `op` completes; throws when the connection dies or the
    // deadline passes (the operation is then cancelled).
    void wait(pa_operation* op);
    [[noreturn]] void fail_with_context_error() const;

    // With the lock held: a timer on the main loop that wakes the threads waiting on it once the
    // answer deadline has passed. A waiting loop checks `passed()` after each wake.
    class Deadline {
    public:
        explicit Deadline(const PulseConnection& c);
        ~Deadline();
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;
        bool passed() const { return passed_; }
        [[noreturn]] void fail() const { throw PulseNoAnswer(length_); }

    private:
        static void on_time(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
        pa_threaded_mainloop* loop_;
        pa_mainloop_api* api_;
        pa_time_event* event_ = nullptr;
        std::chrono::milliseconds length_;
        bool passed_ = false; // written and read with the main loop's lock held
    };

    std::chrono::milliseconds deadline() const { return deadline_; }

private:
    static void on_context_state(pa_context* c, void* self);
    void free_after_failed_connect();

    std::chrono::milliseconds deadline_;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<bool> failed_{false};
    std::atomic<int> error_{0};
};

} // namespace sivra::audio
