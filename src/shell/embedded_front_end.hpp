#pragma once
// Serving the embedded front end: each request decompresses its file from the asset map.
#include <optional>
#include <string>
#include <string_view>

#include "main/app_context.hpp"
#include "shell/http_reply.hpp"

namespace sivra::shell {

// The file's original bytes, or nothing when the stored data is not valid Brotli of the
// recorded size.
std::optional<std::string> decompress_asset(const main::EmbeddedAsset& asset);

// `url_path` as it stands in the URL (percent-encoded, leading "/"); "/" means "/index.html".
HttpReply serve_embedded(const main::AssetMap& assets, std::string_view url_path, std::string_view range_header);

} // namespace sivra::shell
