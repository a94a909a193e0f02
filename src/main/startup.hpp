#pragma once
// Start-up steps shared by the application and the headless host.
#include "main/app_context.hpp"

namespace sivra::main {

// Ignores SIGPIPE (a peer that goes away must not end the process) and blocks SIGINT and
// SIGTERM in every thread started from here on; see wait_for_termination_signal().
void prepare_process();

// Builds the application context on a dedicated thread with an 8 MiB stack and joins it.
// Any failure ends the process with exit status 101.
AppContext build_context_on_context_thread();

// Starts a thread that waits for SIGINT or SIGTERM and then calls `on_signal` once.
void watch_termination_signals(void (*on_signal)());

} // namespace sivra::main
