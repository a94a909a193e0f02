// Any bytes as a frame message, and as the byte stream under the WebSocket layer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ndi/frame_limited_stream.hpp"
#include "ndi/frame_message.hpp"

using namespace sivra::ndi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> message(data, size);
    const FrameParse parsed = parse_frame_message(message);
    if (const auto* frame = std::get_if<FrameView>(&parsed)) {
        // An accepted frame lies inside the message and has exactly the announced size.
        const std::uint64_t bpp = frame->format == PixelFormat::Uyvy ? 2 : 4;
        if (frame->width == 0 || frame->height == 0) std::abort();
        if (std::uint64_t{frame->width} * frame->height * bpp != frame->pixels.size()) std::abort();
        if (frame->pixels.data() < data || frame->pixels.data() + frame->pixels.size() != data + size) std::abort();
        if (frame->format == PixelFormat::Rgba) {
            std::vector<std::uint8_t> once(frame->pixels.size());
            std::vector<std::uint8_t> twice(frame->pixels.size());
            swap_red_blue(frame->pixels, once);
            swap_red_blue(once, twice);
            if (!std::equal(twice.begin(), twice.end(), frame->pixels.begin())) std::abort();
        }
    }
    // The frame-header watch, fed in uneven pieces, never reads outside what it is given.
    FrameHeaderWatch watch(1024, 256);
    std::size_t pos = 0;
    std::size_t piece = 1;
    while (pos < size) {
        const std::size_t n = piece < size - pos ? piece : size - pos;
        if (watch.feed(data + pos, n) != FrameHeaderWatch::Verdict::Fine) break;
        pos += n;
        piece = piece * 3 % 17 + 1;
    }
    return 0;
}
