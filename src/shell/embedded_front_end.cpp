/*
 * Serves the embedded front end from the asset map. The URL path is percent-decoded, "" and "/"
 * map to /index.html, and the asset is Brotli-decoded into a buffer of its recorded size and
 * handed to ranged_reply with a MIME type taken from the path.
 */
#include "shell/embedded_front_end.hpp"

#include <brotli/decode.h>

#include "shell/mime_type.hpp"

namespace sivra::shell {

std::optional<std::string> decompress_asset(const main::EmbeddedAsset& asset) {
    std::string out(asset.original_size, '\0');
    std::size_t decoded = out.size();
    // decoded goes in as the buffer's capacity and comes out as the number of bytes written. A
    // result shorter than the recorded size is rejected as well.
    if (BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != asset.original_size)
        return std::nullopt;
    return out;
}

HttpReply serve_embedded(const main::AssetMap& assets, std::string_view url_path, std::string_view range_header) {
    std::string path;
    // A path that cannot be percent-decoded gets 400 before any lookup.
    if (!percent_decode(url_path, path)) return text_reply(400, "malformed path");
    if (path.empty() || path == "/") path = "/index.html";
    const main::EmbeddedAsset* asset = assets.find(path);
    if (!asset) return text_reply(404, "not found: " + path);
    auto data = decompress_asset(*asset);
    if (!data) return text_reply(500, "corrupt embedded file: " + path);
    return ranged_reply(std::move(*data), mime_type_for(path), range_header);
}

} // namespace sivra::shell
