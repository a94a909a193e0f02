/*
 * Maps a file path to a Content-Type using the extension of its last path component. The extension
 * is lower-cased and looked up in a fixed table. A path with no usable extension, or with one the
 * table lacks, gets application/octet-stream.
 */
#include "shell/mime_type.hpp"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace sivra::shell {

std::string_view mime_type_for(std::string_view path) {
    // The array size of 33 must match the number of entries. Every key is lower case and appears
    // once, so a linear scan finds at most one match whatever the order.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kTypes{{
        {"html", "text/html"},          {"htm", "text/html"},          {"js", "text/javascript"},
        {"mjs", "text/javascript"},     {"css", "text/css"},           {"json", "application/json"},
        {"map", "application/json"},    {"wasm", "application/wasm"},  {"txt", "text/plain"},
        {"svg", "image/svg+xml"},       {"png", "image/png"},          {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},         {"gif", "image/gif"},          {"webp", "image/webp"},
        {"ico", "image/x-icon"},        {"avif", "image/avif"},        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},           {"webm", "video/webm"},        {"mov", "video/quicktime"},
        {"mkv", "video/x-matroska"},    {"mp3", "audio/mpeg"},         {"m4a", "audio/mp4"},
        {"wav", "audio/wav"},           {"ogg", "audio/ogg"},          {"glb", "model/gltf-binary"},
        {"gltf", "model/gltf+json"},    {"woff2", "font/woff2"},       {"woff", "font/woff"},
        {"ttf", "font/ttf"},            {"otf", "font/otf"},           {"xml", "application/xml"},
    }};
    const auto slash = path.find_last_of('/');
    // Only the last component is examined, so a dot in a folder name, as in "a.d/file", is not
    // taken for an extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot (".hidden") counts as no extension. For "Clip.MP4" the dot is at 4 and the
    // extension is "MP4". A trailing dot ("file.") leaves an empty extension, which matches
    // nothing.
    if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
    std::string ext(name.substr(dot + 1));
    // Each byte goes through unsigned char so bytes above 127 never reach tolower as negative
    // values; "MP4" becomes "mp4" and yields video/mp4.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return "application/octet-stream";
}

} // namespace sivra::shell
