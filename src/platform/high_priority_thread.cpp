#include "platform/high_priority_thread.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>

#include "platform/log.hpp"
#include "platform/worker_guard.hpp"

namespace sivra::platform {

void set_current_thread_name(const std::string& name) {
    std::string short_name = name.substr(0, 15);
    pthread_setname_np(pthread_self(), short_name.c_str());
}

void set_current_thread_qos() {
    // Real-time round-robin at the highest priority the process is allowed (RLIMIT_RTPRIO,
    // unlimited for a privileged process), else the lowest nice value it may take.
    int result = 0;
    rlimit rt{};
    int max_rt = sched_get_priority_max(SCHED_RR);
    if (getrlimit(RLIMIT_RTPRIO, &rt) == 0 && rt.rlim_cur != RLIM_INFINITY)
        max_rt = std::min<int>(max_rt, static_cast<int>(rt.rlim_cur));
    if (max_rt > 0) {
        sched_param param{};
        // Stay below the kernel's own real-time helpers.
        param.sched_priority = std::min(max_rt, 40);
        result = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
        if (result == 0) {
            log::debug(kLogTarget, "[Platform] Thread QoS set to USER_INTERACTIVE (P-cores)");
            return;
        }
    } else {
        result = EPERM;
    }
    rlimit nice_limit{};
    if (getrlimit(RLIMIT_NICE, &nice_limit) == 0) {
        // RLIMIT_NICE n allows nice values down to 20 - n.
        int lowest = nice_limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<int>(nice_limit.rlim_cur);
        int current = getpriority(PRIO_PROCESS, 0);
        if (lowest < current && setpriority(PRIO_PROCESS, 0, lowest) == 0) {
            // setpriority with pid 0 affects only the calling thread on Linux.
            return;
        }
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
