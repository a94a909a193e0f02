/*
 * Serves embedded front-end files and resource files over HTTP on an IPv4 loopback port so the web
 * view's media player can load them. Every URL starts with a random token segment followed by
 * front/ or asset/. handle matches that prefix, pauses the message and runs the chosen serve
 * function on a GTask worker thread. finish_job, back in the context that created the task, copies
 * status and headers and sends either the in-memory body or the file one piece per written chunk.
 * Routes is shared by all requests and only read after construction.
 */
#include "shell/media_server.hpp"

#include <functional>
#include <random>

#include <fmt/format.h>
#include <gio/gio.h>
#include <libsoup/soup.h>

#include "platform/log.hpp"
#include "shell/embedded_front_end.hpp"
#include "shell/reply_body.hpp"
#include "shell/resource_scope.hpp"

namespace sivra::shell {

// Passed to every request as the handler's user data and freed in the destructor.
struct MediaServer::Routes {
    main::AssetMap assets;
    std::filesystem::path resource_root;
    std::string token;
};

namespace {

// One request's work: serve runs on the worker thread, which fills reply and body for finish_job
// to read. free_job releases it with the task, dropping the memory body's GBytes reference too.
struct Job {
    std::function<HttpReply()> serve;
    HttpReply reply;
    ReplyBody body;
};

void free_job(gpointer data) {
    auto* job = static_cast<Job*>(data);
    if (job->body.memory) g_bytes_unref(job->body.memory);
    delete job;
}

// Any std::exception from serve becomes a 500 text reply, so finish_job always finds a reply to
// send.
void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    try {
        job->reply = job->serve();
    } catch (const std::exception& e) {
        job->reply = text_reply(500, e.what());
    }
    job->body = take_reply_body(job->reply);
    g_task_return_boolean(task, TRUE);
}

// A file body goes out a piece at a time: the next piece is read when the last one has been
// written, so a large video is never held in memory. A file cut short ends the body early.
constexpr std::size_t kFilePiece = 256 * 1024;

// Reads up to kFilePiece bytes, and a read of zero bytes completes the body.
void append_file_piece(SoupServerMessage* msg, FileRange* range) {
    SoupMessageBody* out = soup_server_message_get_response_body(msg);
    auto* piece = static_cast<char*>(g_malloc(kFilePiece));
    const std::size_t n = range->read(piece, kFilePiece);
    if (n == 0) {
        g_free(piece);
        soup_message_body_complete(out);
        return;
    }
    // append_take hands the buffer to libsoup, which frees it after sending.
    soup_message_body_append_take(out, reinterpret_cast<guchar*>(piece), n);
}

void on_wrote_chunk(SoupServerMessage* msg, gpointer range) { append_file_piece(msg, static_cast<FileRange*>(range)); }

void finish_job(GObject*, GAsyncResult* result, gpointer msg_ptr) {
    auto* msg = static_cast<SoupServerMessage*>(msg_ptr);
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    const HttpReply& r = job->reply;
    soup_server_message_set_status(msg, static_cast<guint>(r.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Type", r.content_type.c_str());
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    for (const auto& [k, v] : r.headers) soup_message_headers_replace(headers, k.c_str(), v.c_str());
    SoupMessageBody* out = soup_server_message_get_response_body(msg);
    // Content-Length is set to the full range length up front, and accumulate off lets libsoup
    // drop pieces once written. The FileRange is attached to the message as object data, so it
    // lives as long as the message and its wrote-chunk handler. The first piece goes out here, and
    // each wrote-chunk appends the next.
    if (job->body.file) {
        soup_message_headers_set_content_length(headers, static_cast<goffset>(job->body.length));
        soup_message_body_set_accumulate(out, FALSE);
        auto* range = new FileRange(std::move(*job->body.file));
        g_object_set_data_full(G_OBJECT(msg), "sivra-file-range", range,
                               [](gpointer p) { delete static_cast<FileRange*>(p); });
        g_signal_connect(msg, "wrote-chunk", G_CALLBACK(on_wrote_chunk), range);
        append_file_piece(msg, range);
    } else if (g_bytes_get_size(job->body.memory) > 0) {
        soup_message_body_append_bytes(out, job->body.memory);
    }
    // Unpausing lets libsoup send what was set above, and the unref balances the reference taken
    // in handle before pausing.
    soup_server_message_unpause(msg);
    g_object_unref(msg);
}

// The request path in the form the routes decode once. libsoup 3 hands the server the path
// already decoded (whatever the URI's flags say), so its '%' signs are literal: they are
// written back as "%25", and a file named "pct%41.mp4" is not read as "pctA.mp4" nor
// "100%.mp4" taken for a malformed path.
std::string routed_path(GUri* uri) {
    const char* raw = g_uri_get_path(uri);
    const std::string path = raw ? raw : "";
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    const auto* routes = static_cast<const MediaServer::Routes*>(data);
    const char* method = soup_server_message_get_method(msg);
    // Other methods get 405 with no body and are never paused.
    if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
        soup_server_message_set_status(msg, 405, nullptr);
        return;
    }
    const std::string request_path = routed_path(soup_server_message_get_uri(msg));
    std::string_view path = request_path;
    // With token t, "/t/front/app/v.mp4" goes to serve_embedded with "/app/v.mp4", keeping the
    // leading slash, while "/t/front" alone falls through to 404.
    const std::string front = "/" + routes->token + "/front";
    const std::string asset = "/" + routes->token + "/asset";
    std::function<HttpReply()> serve;
    SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(msg);
    const char* range_value = soup_message_headers_get_one(request_headers, "Range");
    const std::string range = range_value ? range_value : "";
    if (path.substr(0, front.size() + 1) == front + "/") {
        // The lambda captures its inputs by value because it runs on another thread after handle
        // has returned.
        serve = [assets = routes->assets, p = std::string(path.substr(front.size())), range] {
            return serve_embedded(assets, p, range);
        };
    } else if (path.substr(0, asset.size() + 1) == asset + "/") {
        serve = [root = routes->resource_root, p = std::string(path.substr(asset.size())), range] {
            return serve_resource_file(root, p, range);
        };
    } else {
        soup_server_message_set_status(msg, 404, nullptr);
        return;
    }
    // The reference keeps msg alive until finish_job, and the pause stops libsoup from answering
    // before then.
    g_object_ref(msg);
    soup_server_message_pause(msg);
    GTask* task = g_task_new(nullptr, nullptr, finish_job, msg);
    g_task_set_task_data(task, new Job{std::move(serve), {}, {}}, free_job);
    g_task_run_in_thread(task, run_job);
    g_object_unref(task);
}

// Four 32-bit values from std::random_device, each written as eight hex digits, give a
// 32-character token.
std::string random_token() {
    std::random_device rd;
    std::string token;
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", rd());
    return token;
}

} // namespace

// The token stays fixed for the server's lifetime and becomes part of base_url_.
MediaServer::MediaServer(main::AssetMap assets, std::filesystem::path resource_root)
    : routes_(new Routes{assets, std::move(resource_root), random_token()}) {}

// Disconnects the server before dropping its reference, then frees the routes.
MediaServer::~MediaServer() {
    if (server_) {
        soup_server_disconnect(static_cast<SoupServer*>(server_));
        g_object_unref(server_);
    }
    delete routes_;
}

// Listens on port 0 so that the system picks a free port, then reads the port back from the
// server's URIs; port is -1 when none is listed. On failure the server is released and start
// returns false, leaving base_url_ unchanged.
bool MediaServer::start() {
    SoupServer* server = soup_server_new("server-header", "sivra", nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GError* error = nullptr;
    const bool ok = soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!ok) {
        log::warn("tavrilume_sivra::shell", "[Shell] Media server could not listen on 127.0.0.1: {}",
                  error ? error->message : "unknown error");
        if (error) g_error_free(error);
        g_object_unref(server);
        return false;
    }
    GSList* uris = soup_server_get_uris(server);
    const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // A null path makes this handler receive every request, and it is added only after listening
    // succeeded.
    soup_server_add_handler(server, nullptr, handle, routes_, nullptr);
    server_ = server;
    base_url_ = fmt::format("http://127.0.0.1:{}/{}/", port, routes_->token);
    return true;
}

} // namespace sivra::shell
