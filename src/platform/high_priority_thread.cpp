#include "platform/high_priority_thread.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "platform/log.hpp"
#include "platform/worker_guard.hpp"

namespace sivra::platform {

void set_current_thread_name(const std::string& name) {
    std::string short_name = name.substr(0, 15);
    pthread_setname_np(pthread_self(), short_name.c_str());
}

void set_current_thread_qos() {
    // Real-time round-robin when the process may take it (a privileged process, or one
    // with an RLIMIT_RTPRIO allowance), else the lowest nice value it may take.
    const int ceiling = std::min(sched_get_priority_max(SCHED_RR), 40); // below the kernel's own helpers
    sched_param param{};
    param.sched_priority = ceiling;
    int result = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    rlimit rt{};
    if (result != 0 && getrlimit(RLIMIT_RTPRIO, &rt) == 0 && rt.rlim_cur != RLIM_INFINITY && rt.rlim_cur > 0) {
        param.sched_priority = std::min<int>(ceiling, static_cast<int>(rt.rlim_cur));
        result = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    }
    if (result == 0) {
        log::debug(kLogTarget, "[Platform] Thread QoS set to USER_INTERACTIVE (P-cores)");
        return;
    }
    // setpriority on a thread id changes only that thread on Linux.
    const auto tid = static_cast<id_t>(::gettid());
    const int current = getpriority(PRIO_PROCESS, tid);
    rlimit nice_limit{};
    int lowest = -20;
    if (setpriority(PRIO_PROCESS, tid, lowest) == 0) return;
    if (getrlimit(RLIMIT_NICE, &nice_limit) == 0 && nice_limit.rlim_cur != RLIM_INFINITY) {
        // RLIMIT_NICE n allows nice values down to 20 - n.
        lowest = 20 - static_cast<int>(nice_limit.rlim_cur);
        if (lowest < current && setpriority(PRIO_PROCESS, tid, lowest) == 0) return;
    }
    log::warn(kLogTarget, "[Platform] Failed to set thread QoS: {}", result);
}

void high_priority_thread_main(const std::string& name, std::function<void()> job) {
    set_current_thread_qos();
    log::info(kLogTarget, "[Platform] High-priority thread '{}' started", name);
    run_guarded(name, job);
}

void spawn_high_priority_thread(std::string name, std::function<void()> job) {
    try {
        std::thread t([name, job = std::move(job)]() mutable {
            set_current_thread_name(name);
            high_priority_thread_main(name, std::move(job));
        });
        t.detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "Failed to spawn high-priority thread: %s\n", e.what());
        std::exit(101);
    }
}

} // namespace sivra::platform
