#include "platform/async_runtime.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/high_priority_thread.hpp"
#include "platform/worker_guard.hpp"

namespace sivra {
namespace {
struct Runtime {
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    Runtime() {
        for (unsigned i = 0; i < threads; ++i) {
            std::thread([this, i] {
                platform::set_current_thread_name("sivra-rt-" + std::to_string(i));
                // A handler that throws is logged and the thread goes back to serving.
                for (;;) {
                    bool done = false;
                    platform::run_guarded("async-runtime", [&] {
                        io.run();
                        done = true;
                    });
                    if (done) break;
                }
            }).detach();
        }
    }
};
Runtime& instance() {
    static Runtime* r = new Runtime(); // never destroyed: threads live as long as the process
    return *r;
}
} // namespace

boost::asio::io_context& runtime() { return instance().io; }
unsigned runtime_threads() { return instance().threads; }

} // namespace sivra
