#pragma once
// The asset protocol: asset://localhost/<percent-encoded absolute path> reads a file of the
// resource folder. Every path is resolved with its symlinks before the scope check, so
// neither "../" nor a link that points outside can reach other files.
#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/http_reply.hpp"

namespace sivra::shell {

enum class ScopeVerdict { Inside, Outside, Unresolvable };

struct ScopedPath {
    ScopeVerdict verdict = ScopeVerdict::Unresolvable;
    std::filesystem::path resolved; // symlinks resolved; set when Inside
};

// Resolves `requested` (absolute) and tells whether it lies under `root`.
ScopedPath resolve_in_scope(const std::filesystem::path& root, const std::filesystem::path& requested);

// The absolute file path an asset URL's path names, or nothing when it is malformed.
std::optional<std::filesystem::path> asset_url_file(std::string_view url_path);

// 200/206 with the file, 403 outside the folder, 404 when missing, 400 when malformed.
HttpReply serve_resource_file(const std::filesystem::path& root, std::string_view url_path,
                              std::string_view range_header);

} // namespace sivra::shell
