#pragma once
#include <string_view>

namespace sivra::shell {

// The Content-Type for a file, chosen by its extension (case-insensitive). Module scripts
// only run with a JavaScript type, and media elements need theirs to pick a decoder.
std::string_view mime_type_for(std::string_view path);

} // namespace sivra::shell
