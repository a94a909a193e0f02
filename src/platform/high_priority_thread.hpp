#pragma once
#include <functional>
#include <string>

namespace sivra::platform {

inline constexpr const char* kLogTarget = "tavrilume_sivra::platform";

// Starts a detached, named thread that raises its own scheduling and then runs `job`.
// A thread that cannot be created ends the process ("Failed to spawn high-priority thread").
void spawn_high_priority_thread(std::string name, std::function<void()> job);

// The new thread's body.
void high_priority_thread_main(const std::string& name, std::function<void()> job);

// Raises the calling thread to the highest scheduling this process may take; the outcome
// is only logged.
void set_current_thread_qos();

// Names the calling thread (the kernel keeps at most 15 characters).
void set_current_thread_name(const std::string& name);

} // namespace sivra::platform
