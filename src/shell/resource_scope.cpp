/*
 * Answers asset requests from the resource folder. The URL path is percent-decoded into an
 * absolute path, resolved with its symlinks, and checked component by component to lie under the
 * canonical root. The reply is the whole file, one byte range, or an error status. Here the reply
 * only names the path, offset and length; the sending server reads the bytes.
 */
#include "shell/resource_scope.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "shell/byte_range.hpp"
#include "shell/mime_type.hpp"

namespace sivra::shell {

namespace fs = std::filesystem;

ScopedPath resolve_in_scope(const fs::path& root, const fs::path& requested) {
    std::error_code ec;
    const fs::path base = fs::canonical(root, ec);
    // The root must exist to be canonicalised. A missing root or a relative request yields
    // Unresolvable, which serve_resource_file answers with 404.
    if (ec || !requested.is_absolute()) return {};
    // weakly_canonical follows every symlink of the part that exists and only then folds
    // "..", the way the kernel will when the file is opened.
    const fs::path full = fs::weakly_canonical(requested, ec);
    if (ec) return {};
    // Comparison is by path components, not characters, so "/srv/res2/x" is Outside a root of
    // "/srv/res". Likewise "/srv/res/../etc/x" folds to "/srv/etc/x" and is Outside too.
    auto [base_end, full_it] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (base_end != base.end()) return {ScopeVerdict::Outside, {}};
    return {ScopeVerdict::Inside, full};
}

std::optional<fs::path> asset_url_file(std::string_view url_path) {
    while (!url_path.empty() && url_path.front() == '/') url_path.remove_prefix(1);
    std::string decoded;
    if (!percent_decode(url_path, decoded) || decoded.empty()) return std::nullopt;
    // Leading slashes are stripped before decoding and one is put back after. Both
    // "/%2Fhome%2Fa.png" and "//home/a.png" therefore name "/home/a.png".
    if (decoded.front() != '/') decoded.insert(decoded.begin(), '/');
    return fs::path(decoded);
}

HttpReply serve_resource_file(const fs::path& root, std::string_view url_path, std::string_view range_header) {
    const auto requested = asset_url_file(url_path);
    if (!requested) return text_reply(400, "malformed asset path");
    const ScopedPath scoped = resolve_in_scope(root, *requested);
    if (scoped.verdict == ScopeVerdict::Outside)
        return text_reply(403, fmt::format("asset protocol: {} is outside the resource folder", requested->string()));
    std::error_code ec;
    // An Unresolvable path, the root itself, a folder or any other non-regular file all get 404
    // here.
    if (scoped.verdict != ScopeVerdict::Inside || !fs::is_regular_file(scoped.resolved, ec))
        return text_reply(404, fmt::format("asset protocol: {} not found", requested->string()));
    const std::uint64_t size = fs::file_size(scoped.resolved, ec);
    if (ec) return text_reply(404, fmt::format("asset protocol: {} not readable", requested->string()));

    HttpReply r;
    r.content_type = std::string(mime_type_for(scoped.resolved.string()));
    r.headers.emplace_back("Accept-Ranges", "bytes");
    const RangeRequest range = parse_range(range_header, size);
    if (range.kind == RangeRequest::Kind::Unsatisfiable) {
        r.status = 416;
        r.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
        return r;
    }
    // The bytes themselves are mapped by the server that sends them; nothing is read here.
    r.file = scoped.resolved;
    r.file_length = size;
    if (range.kind == RangeRequest::Kind::Part) {
        r.status = 206;
        r.file_offset = range.first;
        r.file_length = range.length();
        // When parse_range gives first 0 and last 499 for a 1000-byte file, the header reads
        // "bytes 0-499/1000". Any kind other than Part keeps offset 0 and the full size.
        r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, size));
    }
    return r;
}

} // namespace sivra::shell
