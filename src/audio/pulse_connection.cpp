/*
 * Wraps a PulseAudio threaded main loop and context: it connects on construction and turns
 * failures into PulseError. Every blocking step waits on the loop's condition under its lock and
 * is bounded by a Deadline, a timer that wakes the wait when the connection's deadline runs out.
 * Queries run as operations whose callbacks fill a stack struct and signal the loop, and wait()
 * blocks until each one finishes. on_context_state records a connection that died later, for
 * failed() to report.
 */
#include "audio/pulse_connection.hpp"

#include <fmt/format.h>

namespace sivra::audio {

// The deadline is printed in seconds with one decimal; for example, 2500 ms reads "2.5 s".
PulseNoAnswer::PulseNoAnswer(std::chrono::milliseconds deadline)
    : PulseError(fmt::format("the sound server did not answer within {:.1f} s", deadline.count() / 1000.0)) {}

PulseConnection::Deadline::Deadline(const PulseConnection& c)
    : loop_(c.loop_), api_(pa_threaded_mainloop_get_api(c.loop_)), length_(c.deadline_) {
    const auto usec = static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(length_).count());
    // The timer fires at the current time plus the deadline, on the connection's own loop.
    event_ = pa_context_rttime_new(c.context_, pa_rtclock_now() + usec, &Deadline::on_time, this);
    // Without a timer the wait could be endless; give up at once rather than risk it.
    if (!event_) passed_ = true;
}

PulseConnection::Deadline::~Deadline() {
    if (event_) api_->time_free(event_);
}

// Runs on the loop thread. Setting passed_ and signalling wakes the wait that owns this deadline,
// which then gives up.
void PulseConnection::Deadline::on_time(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self_ptr) {
    auto* self = static_cast<Deadline*>(self_ptr);
    self->passed_ = true;
    pa_threaded_mainloop_signal(self->loop_, 0);
}

PulseConnection::PulseConnection(const char* client_name, std::chrono::milliseconds deadline)
    : deadline_(deadline) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw PulseError("cannot create the PulseAudio main loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), client_name);
    if (!context_) {
        pa_threaded_mainloop_free(loop_);
        throw PulseError("cannot create a PulseAudio context");
    }
    pa_context_set_state_callback(context_, &PulseConnection::on_context_state, this);
    // PA_CONTEXT_NOAUTOSPAWN keeps the connection from starting a sound server when none is
    // running.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        const std::string text = pa_strerror(pa_context_errno(context_));
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        throw PulseError(text);
    }
    std::string error;
    bool no_answer = false;
    {
        Lock lock(*this);
        Deadline until(*this);
        for (;;) {
            const pa_context_state_t s = pa_context_get_state(context_);
            if (s == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(s)) {
                error = pa_strerror(pa_context_errno(context_));
                break;
            }
            if (until.passed()) {
                no_answer = true;
                break;
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }
    if (no_answer || !error.empty()) {
        free_after_failed_connect();
        if (no_answer) throw PulseNoAnswer(deadline_);
        throw PulseError(error);
    }
}

void PulseConnection::free_after_failed_connect() {
    // The loop thread is stopped first, so no callback runs while the context is cleared,
    // disconnected and freed.
    pa_threaded_mainloop_stop(loop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
}

PulseConnection::~PulseConnection() {
    pa_threaded_mainloop_stop(loop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
}

void PulseConnection::on_context_state(pa_context* c, void* self_ptr) {
    auto* self = static_cast<PulseConnection*>(self_ptr);
    const pa_context_state_t s = pa_context_get_state(c);
    if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) {
        // The same order as in the stream: the error is stored first, then failed_ is published
        // with release.
        self->error_.store(pa_context_errno(c), std::memory_order_relaxed);
        self->failed_.store(true, std::memory_order_release);
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
}

std::string PulseConnection::failure_text() const { return pa_strerror(error_.load(std::memory_order_relaxed)); }

void PulseConnection::fail_with_context_error() const { throw PulseError(pa_strerror(pa_context_errno(context_))); }

// Callers hold the lock. A null operation means the request was refused, and the context's error
// is thrown.
void PulseConnection::wait(pa_operation* op) {
    if (!op) fail_with_context_error();
    Deadline until(*this);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        const bool dead = !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        if (dead || until.passed()) {
            // Cancelled, the operation's callback is never called: the query it fills may go.
            pa_operation_cancel(op);
            pa_operation_unref(op);
            if (dead) fail_with_context_error();
            // A timeout is reported through the deadline's fail(), while a dead context is
            // reported with the context's error.
            until.fail();
        }
        pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(op);
}

namespace {
struct SourceQuery {
    pa_threaded_mainloop* loop;
    std::vector<PulseSourceInfo> found;
};

// Called once per source and then once more with eol set. Only that last call signals, and null
// strings are stored as empty.
void on_source(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* q = static_cast<SourceQuery*>(user);
    if (eol == 0 && info) {
        q->found.push_back({info->name ? info->name : "", info->description ? info->description : "",
                            info->sample_spec});
    }
    if (eol != 0) pa_threaded_mainloop_signal(q->loop, 0);
}

struct ServerQuery {
    pa_threaded_mainloop* loop;
    PulseServerInfo info;
};

// The server info arrives in one call, so it signals at once.
void on_server(pa_context*, const pa_server_info* info, void* user) {
    auto* q = static_cast<ServerQuery*>(user);
    if (info) {
        q->info.default_source = info->default_source_name ? info->default_source_name : "";
        q->info.default_sink = info->default_sink_name ? info->default_sink_name : "";
    }
    pa_threaded_mainloop_signal(q->loop, 0);
}

struct SinkCount {
    pa_threaded_mainloop* loop;
    std::size_t count = 0;
};

// The sink's details are not kept; only the count is.
void on_sink(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* q = static_cast<SinkCount*>(user);
    if (eol == 0 && info) ++q->count;
    if (eol != 0) pa_threaded_mainloop_signal(q->loop, 0);
}
} // namespace

std::vector<PulseSourceInfo> PulseConnection::sources() {
    // `q` can live on the stack because wait returns only once the callback is done or cancelled.
    SourceQuery q{loop_, {}};
    Lock lock(*this);
    wait(pa_context_get_source_info_list(context_, on_source, &q));
    return std::move(q.found);
}

std::optional<PulseSourceInfo> PulseConnection::source_by_name(const std::string& name) {
    SourceQuery q{loop_, {}};
    Lock lock(*this);
    wait(pa_context_get_source_info_by_name(context_, name.c_str(), on_source, &q));
    // When no source has that name, the callback gets only the end mark, so `found` stays empty.
    if (q.found.empty()) return std::nullopt;
    return q.found.front();
}

PulseServerInfo PulseConnection::server_info() {
    ServerQuery q{loop_, {}};
    Lock lock(*this);
    wait(pa_context_get_server_info(context_, on_server, &q));
    return q.info;
}

std::size_t PulseConnection::sink_count() {
    SinkCount q{loop_};
    Lock lock(*this);
    wait(pa_context_get_sink_info_list(context_, on_sink, &q));
    return q.count;
}

} // namespace sivra::audio
