#pragma once
// The body of a reply, for both servers of the shell: in-memory bodies as GLib bytes handed
// over without a copy, file bodies as a FileRange read bit by bit, so a large video costs
// neither memory nor a mapping that a truncated file would turn into SIGBUS.
#include <cstdint>
#include <optional>

#include <glib.h>

#include "shell/file_range.hpp"
#include "shell/http_reply.hpp"

namespace sivra::shell {

struct ReplyBody {
    GBytes* memory = nullptr;         // owned; set when the body is in memory
    std::optional<FileRange> file;    // set when the body is a file range
    std::uint64_t length = 0;         // the announced length of either
};

// Takes the body out of `reply`. On a file that cannot be opened, `reply` becomes a 404 and
// its text is the body. Exactly one of memory and file is set.
ReplyBody take_reply_body(HttpReply& reply);

} // namespace sivra::shell
