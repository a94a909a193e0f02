#pragma once
// Where the application's resource folder (companion scripts, video library) is.
//   installed tree:   <prefix>/bin/<exe>  ->  <prefix>/share/tavrilume-sivra/
//   development tree: the repository's resources/ folder (the build lives inside the repository)
#include <filesystem>
#include <optional>

namespace sivra::platform {

std::optional<std::filesystem::path> executable_path();
std::filesystem::path resource_dir();

} // namespace sivra::platform
