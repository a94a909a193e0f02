/*
 * Wraps a heap-owned FileRange in a GObject subclass of GInputStream so that GIO readers can pull
 * its bytes. stream_type registers the type lazily, and class_init routes read, close and finalize
 * to the functions here. file_range_stream_new creates the instance and moves the range into it.
 * Reads forward to FileRange::read, and whichever of close or finalize runs first frees the range.
 */
#include "shell/file_range_stream.hpp"

#include <new>
#include <utility>

namespace sivra::shell {
namespace {

struct SivraFileRangeStream {
    GInputStream parent;
    FileRange* range;
};
struct SivraFileRangeStreamClass {
    GInputStreamClass parent_class;
};

GType stream_type();

SivraFileRangeStream* self_of(gpointer p) { return reinterpret_cast<SivraFileRangeStream*>(p); }

// A zero-byte read means end of stream unless the range reports an error, which then becomes
// G_IO_ERROR_FAILED; after close the range is null, so further reads return 0.
gssize stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
    FileRange* range = self_of(stream)->range;
    if (!range) return 0;
    const std::size_t n = range->read(buffer, count);
    if (n == 0 && !range->error().empty()) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", range->error().c_str());
        return -1;
    }
    return static_cast<gssize>(n);
}

gboolean stream_close(GInputStream* stream, GCancellable*, GError**) {
    // std::exchange nulls the pointer, so finalize, which deletes it too, does not free it a
    // second time.
    delete std::exchange(self_of(stream)->range, nullptr);
    return TRUE;
}

GObjectClass* parent_class = nullptr;

void stream_finalize(GObject* object) {
    delete std::exchange(self_of(object)->range, nullptr);
    parent_class->finalize(object);
}

void class_init(gpointer klass, gpointer) {
    // Kept so that finalize can chain up to GInputStream's own finalize.
    parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = stream_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = stream_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = stream_close;
}

GType stream_type() {
    // The static local registers the type on the first call only, and C++ makes that
    // initialization thread-safe.
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(SivraFileRangeStreamClass);
        info.class_init = class_init;
        info.instance_size = sizeof(SivraFileRangeStream);
        return g_type_register_static(G_TYPE_INPUT_STREAM, "SivraFileRangeStream", &info, GTypeFlags(0));
    }();
    return type;
}

} // namespace

GInputStream* file_range_stream_new(FileRange range) {
    auto* stream = static_cast<SivraFileRangeStream*>(g_object_new(stream_type(), nullptr));
    stream->range = new FileRange(std::move(range));
    return G_INPUT_STREAM(stream);
}

} // namespace sivra::shell
