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

struct MediaServer::Routes {
    main::AssetMap assets;
    std::filesystem::path resource_root;
    std::string token;
};

namespace {

struct Job {
    std::function<HttpReply()> serve;
    HttpReply reply;
    GBytes* body = nullptr;
};

void free_job(gpointer data) {
    auto* job = static_cast<Job*>(data);
    if (job->body) g_bytes_unref(job->body);
    delete job;
}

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
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), job->body);
    soup_server_message_unpause(msg);
    g_object_unref(msg);
}

void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    const auto* routes = static_cast<const MediaServer::Routes*>(data);
    const char* method = soup_server_message_get_method(msg);
    if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
        soup_server_message_set_status(msg, 405, nullptr);
        return;
    }
    const char* raw_path = g_uri_get_path(soup_server_message_get_uri(msg));
    std::string_view path = raw_path ? raw_path : "";
    const std::string front = "/" + routes->token + "/front";
    const std::string asset = "/" + routes->token + "/asset";
    std::function<HttpReply()> serve;
    SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(msg);
    const char* range_value = soup_message_headers_get_one(request_headers, "Range");
    const std::string range = range_value ? range_value : "";
    if (path.substr(0, front.size() + 1) == front + "/") {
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
    g_object_ref(msg);
    soup_server_message_pause(msg);
    GTask* task = g_task_new(nullptr, nullptr, finish_job, msg);
    g_task_set_task_data(task, new Job{std::move(serve), {}, nullptr}, free_job);
    g_task_run_in_thread(task, run_job);
    g_object_unref(task);
}

std::string random_token() {
    std::random_device rd;
    std::string token;
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", rd());
    return token;
}

} // namespace

MediaServer::MediaServer(main::AssetMap assets, std::filesystem::path resource_root)
    : routes_(new Routes{assets, std::move(resource_root), random_token()}) {}

MediaServer::~MediaServer() {
    if (server_) {
        soup_server_disconnect(static_cast<SoupServer*>(server_));
        g_object_unref(server_);
    }
    delete routes_;
}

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
    soup_server_add_handler(server, nullptr, handle, routes_, nullptr);
    server_ = server;
    base_url_ = fmt::format("http://127.0.0.1:{}/{}/", port, routes_->token);
    return true;
}

} // namespace sivra::shell
