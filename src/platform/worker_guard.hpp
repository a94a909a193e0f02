#pragma once
// Every worker thread runs its body through run_guarded, so an exception ends the worker
// with a log line instead of terminating the process.
#include <exception>
#include <string_view>

#include "platform/log.hpp"

namespace sivra::platform {

template <class F>
void run_guarded(std::string_view worker, F&& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        log::error("tavrilume_sivra", "Worker '{}' failed: {}", worker, e.what());
    } catch (...) {
        log::error("tavrilume_sivra", "Worker '{}' failed with an unknown error", worker);
    }
}

} // namespace sivra::platform
