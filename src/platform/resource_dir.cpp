/*
 * Finds the resource folder from the running executable's location, falling back to the source
 * tree.
 */
#include "platform/resource_dir.hpp"

#include <system_error>

namespace sivra::platform {

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p;
}

std::filesystem::path resource_dir() {
    std::error_code ec;
    if (auto exe = executable_path(); exe && exe->has_parent_path()) {
        // For example, /usr/bin/sivra gives /usr/share/tavrilume-sivra.
        auto installed = exe->parent_path().parent_path() / "share" / "tavrilume-sivra";
        if (std::filesystem::is_directory(installed, ec)) return std::filesystem::canonical(installed, ec);
    }
    // SIVRA_SOURCE_DIR is fixed at build time, so this holds only where the repository still
    // exists.
    return std::filesystem::path(SIVRA_SOURCE_DIR) / "resources";
}

} // namespace sivra::platform
