// sivra-headless: the core, its commands and events without a web view. Test equipment.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "headless/headless_host.hpp"
#include "main/lifecycle.hpp"
#include "main/startup.hpp"

namespace {
std::shared_ptr<sivra::headless::HeadlessHost> g_host;

void finish_and_exit() {
    g_host->close_main_window();
    std::fflush(stdout);
    // Workers are detached and end with the process; nothing else is torn down.
    _exit(0);
}
} // namespace

int main() {
    sivra::main::prepare_process();
    sivra::main::AppContext context = sivra::main::build_context_on_context_thread();
    g_host = std::make_shared<sivra::headless::HeadlessHost>();

    if (auto error = sivra::main::setup(context, g_host)) {
        std::fprintf(stderr, "setup failed: %s\n", error->c_str());
        return 101;
    }
    sivra::main::watch_termination_signals([] { g_host->post_to_ui(finish_and_exit); });

    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            g_host->post_to_ui([line] { g_host->handle_line(line); });
        }
        // Let queued requests reach the dispatcher, then wait for their answers.
        g_host->post_to_ui([] {
            std::thread([] {
                g_host->wait_for_answers(10000);
                g_host->post_to_ui(finish_and_exit);
            }).detach();
        });
    }).detach();

    g_host->run_ui_loop();
    return 0;
}
