#pragma once
// The application's own URL schemes on the web context: sivra:// serves the embedded front
// end, asset:// the resource folder. Both are secure and CORS-enabled. Requests are served
// on a worker thread (decompression and file reads) and finished on the UI thread.
#include <filesystem>

#include <webkit2/webkit2.h>

#include "main/app_context.hpp"

namespace sivra::shell {

inline constexpr const char* kFrontEndScheme = "sivra";
inline constexpr const char* kAssetScheme = "asset";

void register_uri_schemes(WebKitWebContext* context, const main::AssetMap& assets, std::filesystem::path resource_root);

} // namespace sivra::shell
