/*
 * Turns embedded data into a file named by a hash of its content. A regular file of that name and
 * size that is already there is reused; otherwise the data goes to a process-specific partial
 * file, which is then renamed over the final name.
 */
#include "shell/cache_file.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

namespace sivra::shell {
namespace {

// FNV-1a over 8-byte words: a few milliseconds for a ten-megabyte font at every start.
std::uint64_t content_hash(std::span<const char> data) {
    // The length is folded into the seed, full 8-byte words are mixed in host byte order and the
    // remaining 0–7 bytes are mixed one by one; 13 bytes, for example, mix one word and then 5
    // bytes.
    std::uint64_t h = 1469598103934665603ull ^ data.size();
    std::size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data.data() + i, 8);
        h = (h ^ word) * 1099511628211ull;
    }
    for (; i < data.size(); ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
    return h;
}

} // namespace

std::variant<std::filesystem::path, std::string> cached_file(const std::filesystem::path& folder, std::string_view stem,
                                                             std::string_view extension, std::span<const char> data) {
    namespace fs = std::filesystem;
    const fs::path path = folder / fmt::format("{}-{:016x}.{}", stem, content_hash(data), extension);
    std::error_code ec;
    // Reuse is decided by name and size alone; the content is not reread. A stat error sets ec and
    // falls through to rewriting the file.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == data.size() && !ec) return path;

    fs::create_directories(folder, ec);
    if (ec) return fmt::format("cannot create {}: {}", folder.string(), ec.message());
    // One writer's partial file never meets another's: each start writes its own.
    const fs::path partial = fs::path(path).concat(fmt::format(".part-{}", ::getpid()));
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        // Checked after close, so a failure while flushing counts too; the partial file is removed
        // then.
        if (!out) {
            fs::remove(partial, ec);
            return fmt::format("cannot write {}", partial.string());
        }
    }
    fs::rename(partial, path, ec);
    if (ec) {
        // Saved before remove, which reuses and overwrites ec.
        const std::string why = ec.message();
        fs::remove(partial, ec);
        return fmt::format("cannot rename {} to {}: {}", partial.string(), path.string(), why);
    }
    return path;
}

} // namespace sivra::shell
