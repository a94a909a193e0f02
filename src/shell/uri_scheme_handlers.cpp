/*
 * Serves the application's two URL schemes by running each request's work on a worker thread and
 * finishing it on the main context the task was created in. Each handler reads the path and Range
 * header at once and captures them, with its route data, in a closure. serve_async wraps the
 * closure in a GTask carrying a Job. run_job calls the closure and turns the reply body into a
 * stream, and finish_job builds the WebKit response from it. The request is referenced until
 * finish_job, and free_job drops the stream and Job with the task.
 */
#include "shell/uri_scheme_handlers.hpp"

#include <functional>
#include <string>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "platform/log.hpp"
#include "shell/embedded_front_end.hpp"
#include "shell/file_range_stream.hpp"
#include "shell/reply_body.hpp"
#include "shell/resource_scope.hpp"

namespace sivra::shell {
namespace {

// One instance is shared by both scheme handlers through the user-data pointer and is never freed.
struct SchemeRoutes {
    main::AssetMap assets;
    std::filesystem::path resource_root;
};

// serve, reply, stream and length are written on the worker in run_job and read only after the
// task returns, in finish_job.
struct Job {
    std::function<HttpReply()> serve;
    HttpReply reply;
    GInputStream* stream = nullptr; // the body, prepared on the worker
    std::uint64_t length = 0;
};

// Destroy notify for the task data; stream stays null when run_job never ran, hence the check.
void free_job(gpointer data) {
    auto* job = static_cast<Job*>(data);
    if (job->stream) g_object_unref(job->stream);
    delete job;
}

void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    // An exception becomes a 500 text reply, so every request still gets a response and the task
    // always completes.
    try {
        job->reply = job->serve();
    } catch (const std::exception& e) {
        job->reply = text_reply(500, e.what());
    }
    ReplyBody body = take_reply_body(job->reply);
    job->length = body.length;
    if (body.memory) {
        // The memory stream takes its own reference to the bytes, so the one from the body is
        // dropped right after.
        job->stream = g_memory_input_stream_new_from_bytes(body.memory);
        g_bytes_unref(body.memory);
    } else {
        job->stream = file_range_stream_new(std::move(*body.file));
    }
    g_task_return_boolean(task, TRUE);
}

void finish_job(GObject*, GAsyncResult* result, gpointer request_ptr) {
    auto* request = static_cast<WebKitURISchemeRequest*>(request_ptr);
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    const HttpReply& r = job->reply;
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(job->stream, static_cast<gint64>(job->length));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), std::string(reason_phrase(r.status)).c_str());
    webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", r.content_type.c_str());
    soup_message_headers_replace(headers, "Content-Length", std::to_string(job->length).c_str());
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
    // Pages of other origins (the development server) read ranges through fetch too.
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    // Applied last with replace, so a reply's own headers override the defaults above, such as
    // Cache-Control.
    for (const auto& [k, v] : r.headers) soup_message_headers_replace(headers, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    // Balances the reference taken in serve_async.
    g_object_unref(request);
}

void serve_async(WebKitURISchemeRequest* request, std::function<HttpReply()> serve) {
    // Keeps the request alive while the worker runs.
    g_object_ref(request);
    GTask* task = g_task_new(nullptr, nullptr, finish_job, request);
    g_task_set_task_data(task, new Job{std::move(serve), {}, nullptr, 0}, free_job);
    g_task_run_in_thread(task, run_job);
    // g_task_run_in_thread holds its own reference until the task completes, so the task outlives
    // this unref.
    g_object_unref(task);
}

std::string range_header(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* range = headers ? soup_message_headers_get_one(headers, "Range") : nullptr;
    return range ? range : "";
}

std::string request_path(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    return path ? path : "/";
}

void on_front_end_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* routes = static_cast<const SchemeRoutes*>(data);
    // The path and range are read here, on the calling thread, so the worker never touches the
    // request itself.
    serve_async(request, [assets = routes->assets, path = request_path(request), range = range_header(request)] {
        return serve_embedded(assets, path, range);
    });
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* routes = static_cast<const SchemeRoutes*>(data);
    serve_async(request, [root = routes->resource_root, path = request_path(request), range = range_header(request)] {
        return serve_resource_file(root, path, range);
    });
}

} // namespace

void register_uri_schemes(WebKitWebContext* context, const main::AssetMap& assets, std::filesystem::path resource_root) {
    // Lives as long as the web context, which lives as long as the process.
    auto* routes = new SchemeRoutes{assets, std::move(resource_root)};
    webkit_web_context_register_uri_scheme(context, kFrontEndScheme, on_front_end_request, routes, nullptr);
    webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset_request, routes, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure and CORS-enabled, so pages on the schemes, and fetches from other origins, can load
    // their contents.
    for (const char* scheme : {kFrontEndScheme, kAssetScheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
}

} // namespace sivra::shell
