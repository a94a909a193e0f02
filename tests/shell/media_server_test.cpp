// The loopback media server over real HTTP: request paths, ranges and files that change
// while they are served.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/write.hpp>
#include <glib.h>
#include <sys/socket.h>

#include "shell/media_server.hpp"
#include "support/headless_process.hpp"

namespace fs = std::filesystem;
namespace http = boost::beast::http;

namespace {

// The server on a main context of its own, run by a thread of its own.
class RunningMediaServer {
public:
    explicit RunningMediaServer(const fs::path& root) {
        std::promise<std::string> base;
        thread_ = std::thread([this, root, &base] {
            g_main_context_push_thread_default(context_);
            sivra::shell::MediaServer server({}, root);
            base.set_value(server.start() ? server.base_url() : std::string());
            loop_ = g_main_loop_new(context_, FALSE);
            started_.set_value();
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
            g_main_context_pop_thread_default(context_);
        });
        base_url_ = base.get_future().get();
        started_.get_future().wait();
    }
    ~RunningMediaServer() {
        g_main_context_invoke(
            context_, [](gpointer loop) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
            loop_);
        thread_.join();
        g_main_context_unref(context_);
    }
    const std::string& base_url() const { return base_url_; }

private:
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = nullptr;
    std::promise<void> started_;
    std::thread thread_;
    std::string base_url_;
};

struct Reply {
    unsigned status = 0;
    std::string body;
    std::string content_range;
};

// GET of "http://127.0.0.1:PORT/<target>".
Reply get(const std::string& base_url, const std::string& path_after_base, const std::string& range = {}) {
    const auto after_scheme = base_url.substr(std::string("http://").size());
    const auto colon = after_scheme.find(':');
    const auto slash = after_scheme.find('/');
    const std::string port = after_scheme.substr(colon + 1, slash - colon - 1);
    const std::string target = after_scheme.substr(slash) + path_after_base;
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                                  static_cast<unsigned short>(std::stoi(port))));
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!range.empty()) req.set(http::field::range, range);
    http::write(stream, req);
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(1u << 30);
    boost::system::error_code ec;
    http::read(stream, buffer, parser, ec);
    Reply r;
    r.status = parser.get().result_int();
    r.body = parser.get().body();
    if (auto it = parser.get().find(http::field::content_range); it != parser.get().end()) r.content_range = it->value();
    return r;
}

// What the page's host script makes of an absolute path (encodeURIComponent).
std::string encode_component(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

} // namespace

TEST(MediaServer, ServesTheFileNamedInThePathDecodedOnce) {
    sivra::test::TempDir dir;
    write_file(dir.path() / "pct%41.mp4", "percent-41");
    write_file(dir.path() / "pctA.mp4", "letter-A");
    write_file(dir.path() / "100%.mp4", "hundred");
    RunningMediaServer server(dir.path());
    ASSERT_FALSE(server.base_url().empty());
    struct Case {
        std::string name;
        std::string body;
    };
    for (const Case& c : {Case{"pct%41.mp4", "percent-41"}, Case{"pctA.mp4", "letter-A"}, Case{"100%.mp4", "hundred"}}) {
        const Reply r = get(server.base_url(), "asset/" + encode_component((dir.path() / c.name).string()));
        EXPECT_EQ(r.status, 200u) << c.name;
        EXPECT_EQ(r.body, c.body) << c.name;
    }
}

TEST(MediaServer, ARangeStartingPastTheEndIsUnsatisfiable) {
    sivra::test::TempDir dir;
    write_file(dir.path() / "clip.mp4", "0123456789");
    RunningMediaServer server(dir.path());
    const std::string path = "asset/" + encode_component((dir.path() / "clip.mp4").string());
    struct Case {
        std::string range;
        unsigned status;
        std::string body;
        std::string content_range;
    };
    const std::vector<Case> cases = {
        {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
        {"bytes=8-", 206, "89", "bytes 8-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},
        {"bytes=99999999999999999999-", 416, "", "bytes */10"},
        {"bytes=18446744073709551615-18446744073709551615", 416, "", "bytes */10"},
        {"bytes=99999999999999999999-99999999999999999999", 416, "", "bytes */10"},
    };
    for (const auto& c : cases) {
        const Reply r = get(server.base_url(), path, c.range);
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.body, c.body) << c.range;
        EXPECT_EQ(r.content_range, c.content_range) << c.range;
    }
}

TEST(MediaServer, AFileCutShortWhileItIsServedEndsTheBodyEarly) {
    sivra::test::TempDir dir;
    const fs::path big = dir.path() / "big.mp4";
    const std::uint64_t size = 64u << 20;
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(size - 1));
        out.put('x');
    }
    write_file(dir.path() / "small.mp4", "still here");
    RunningMediaServer server(dir.path());
    const auto after_scheme = server.base_url().substr(std::string("http://").size());
    const auto slash = after_scheme.find('/');
    const auto port = static_cast<unsigned short>(std::stoi(after_scheme.substr(after_scheme.find(':') + 1)));

    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port));
    const std::string target = after_scheme.substr(slash) + "asset/" + encode_component(big.string());
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    boost::asio::write(socket, boost::asio::buffer(request));
    std::vector<char> buffer(1 << 20);
    std::uint64_t received = socket.read_some(boost::asio::buffer(buffer));
    fs::resize_file(big, 1u << 20); // cut short while the body is on its way
    timeval tv{3, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    boost::system::error_code ec;
    for (;;) {
        const std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
        if (ec || n == 0) break;
        received += n;
    }
    EXPECT_LT(received, size) << "the whole length arrived although the file was cut";
    // The process lives on and serves the next request.
    const Reply after = get(server.base_url(), "asset/" + encode_component((dir.path() / "small.mp4").string()));
    EXPECT_EQ(after.status, 200u);
    EXPECT_EQ(after.body, "still here");
}
