#pragma once
// WebKitGTK's media player (GStreamer) only loads http(s) and blob URLs, so <video> and
// <audio> cannot play sivra:// or asset:// files directly. This loopback HTTP server on
// 127.0.0.1 serves the same files under an unguessable token; the host script points media
// elements at it. Runs on the UI thread's main context; file work happens on workers.
#include <filesystem>
#include <string>

#include "main/app_context.hpp"

namespace sivra::shell {

class MediaServer {
public:
    MediaServer(main::AssetMap assets, std::filesystem::path resource_root);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // Starts listening on an ephemeral loopback port. Returns false (and logs) on failure;
    // media of the application's schemes then does not play, everything else works.
    bool start();

    // "http://127.0.0.1:PORT/TOKEN/": front-end files follow as "front/<path>", resource files
    // as "asset/<percent-encoded absolute path>". Empty until started.
    const std::string& base_url() const { return base_url_; }

    struct Routes; // what the request handler needs

private:
    Routes* routes_;
    void* server_ = nullptr; // SoupServer*
    std::string base_url_;
};

} // namespace sivra::shell
