#pragma once
// A GInputStream over a FileRange, for the web view's scheme responses: it ends where the
// range ends, or earlier if the file is cut short meanwhile.
#include <gio/gio.h>

#include "shell/file_range.hpp"

namespace sivra::shell {

GInputStream* file_range_stream_new(FileRange range);

} // namespace sivra::shell
