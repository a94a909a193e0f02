/*
 * Sets up the process's signal handling, builds the application context on a thread with a larger
 * stack, and lets a caller watch for termination signals. prepare_process has to run before other
 * threads start so that they inherit the blocked mask. watch_termination_signals then takes those
 * blocked signals with sigwait instead of through a handler.
 */
#include "main/startup.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <pthread.h>
#include <thread>

namespace sivra::main {

void prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

namespace {
struct ContextJob {
    std::optional<AppContext> context;
    bool failed = false;
};
// An exception escaping a pthread start routine would terminate the process, so it is caught and
// turned into the failed flag.
void* context_thread_body(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->context = run_context_creation();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The application context failed during its creation: %s\n", e.what());
        job->failed = true;
    }
    return nullptr;
}
} // namespace

AppContext build_context_on_context_thread() {
    ContextJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    if (int rc = pthread_create(&thread, &attr, context_thread_body, &job); rc != 0) {
        std::fprintf(stderr, "failed to create the context thread with an 8 MiB stack: %s\n", std::strerror(rc));
        std::exit(101);
    }
    pthread_attr_destroy(&attr);
    if (int rc = pthread_join(thread, nullptr); rc != 0) {
        std::fprintf(stderr, "failed to join the context thread: %s\n", std::strerror(rc));
        std::exit(101);
    }
    if (job.failed || !job.context) std::exit(101);
    return std::move(*job.context);
}

void watch_termination_signals(void (*on_signal)()) {
    std::thread([on_signal] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        int sig = 0;
        // Waits only once: after the first SIGINT or SIGTERM the thread ends, and any later signal
        // stays blocked and pending.
        if (sigwait(&set, &sig) == 0) on_signal();
    }).detach();
}

} // namespace sivra::main
