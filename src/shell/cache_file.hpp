#pragma once
// Data built into the executable that a library can only read from a file: written once into a
// per-user cache folder, under a name that carries a hash of the content, so every build finds
// its own copy and a later start only checks that the file is there.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace sivra::shell {

// The file holding `data` in `folder` (created when missing): "<stem>-<hash>.<extension>".
// A new file is written beside its final name and renamed into place, so a file found under the
// final name is complete. Returns the path, or the reason it cannot be had.
std::variant<std::filesystem::path, std::string> cached_file(const std::filesystem::path& folder, std::string_view stem,
                                                             std::string_view extension, std::span<const char> data);

} // namespace sivra::shell
