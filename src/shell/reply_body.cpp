/*
 * Turns an HttpReply into a sendable body. A file reply becomes an open FileRange over its offset
 * and length. Any other reply, including the 404 text of a file that failed to open, becomes GLib
 * bytes.
 */
#include "shell/reply_body.hpp"

#include <string>

namespace sivra::shell {

ReplyBody take_reply_body(HttpReply& reply) {
    ReplyBody body;
    if (!reply.file.empty()) {
        std::string error;
        if (auto range = FileRange::open(reply.file, reply.file_offset, reply.file_length, error)) {
            body.file.emplace(std::move(*range));
            body.length = reply.file_length;
            return body;
        }
        reply = text_reply(404, error);
    }
    // The text is moved to the heap and the GBytes points into it without copying; the free
    // function deletes the string when the last reference to the bytes goes.
    auto* text = new std::string(std::move(reply.body));
    body.length = text->size();
    body.memory = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    return body;
}

} // namespace sivra::shell
