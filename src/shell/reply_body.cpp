#include "shell/reply_body.hpp"

#include <string>

namespace sivra::shell {

GBytes* take_reply_body(HttpReply& reply) {
    if (!reply.file.empty()) {
        GError* error = nullptr;
        GMappedFile* mapped = g_mapped_file_new(reply.file.c_str(), FALSE, &error);
        if (mapped) {
            GBytes* whole = g_mapped_file_get_bytes(mapped);
            g_mapped_file_unref(mapped);
            const gsize size = g_bytes_get_size(whole);
            if (reply.file_offset <= size && reply.file_length <= size - reply.file_offset) {
                GBytes* part = g_bytes_new_from_bytes(whole, reply.file_offset, reply.file_length);
                g_bytes_unref(whole);
                return part;
            }
            g_bytes_unref(whole); // the file shrank since it was measured
        }
        reply = text_reply(404, error ? error->message : "the file changed while it was read");
        if (error) g_error_free(error);
    }
    auto* text = new std::string(std::move(reply.body));
    return g_bytes_new_with_free_func(text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
                                      text);
}

} // namespace sivra::shell
