#pragma once
// The shared asynchronous runtime: one io_context served by a small pool of threads,
// started on first use and kept for the life of the process. Async commands, the frame
// server and the OSC bridge all run on it.
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace sivra {

boost::asio::io_context& runtime();

// Number of threads serving the runtime (at least 2, so a send in progress never
// stalls every other task).
unsigned runtime_threads();

} // namespace sivra
