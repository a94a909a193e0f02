#pragma once
// The body of a reply as GLib bytes, for both servers of the shell: in-memory bodies are
// handed over without a copy, file bodies are mapped and sliced, so a large video costs
// address space, not memory.
#include <glib.h>

#include "shell/http_reply.hpp"

namespace sivra::shell {

// Takes the in-memory body out of `reply`. On a file that cannot be mapped, `reply` becomes a
// 404 and its text is returned. Never returns null.
GBytes* take_reply_body(HttpReply& reply);

} // namespace sivra::shell
