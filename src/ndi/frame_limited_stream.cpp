/*
 * Reports, through a small error category, the two ways an incoming WebSocket stream can break the
 * local limits, and implements the header scanner behind them. FrameHeaderWatch::feed keeps its
 * state between calls, so a header split across reads is finished on the next call, and payload
 * bytes are skipped without being read.
 */
#include "ndi/frame_limited_stream.hpp"

#include <algorithm>
#include <string>

namespace sivra::ndi {

// Boost's category base has a non-virtual destructor by design; categories are never deleted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
const boost::system::error_category& frame_limit_category() {
    // Codes 1 and 2 match frame_too_big and text_too_big; any other code gets the frame text.
    struct Category : boost::system::error_category {
        const char* name() const noexcept override { return "sivra.websocket"; }
        std::string message(int code) const override {
            return code == 2 ? "The WebSocket text message exceeded the locally configured limit"
                             : "The WebSocket frame exceeded the locally configured limit";
        }
    };
    static const Category category;
    return category;
}
#pragma GCC diagnostic pop

FrameHeaderWatch::Verdict FrameHeaderWatch::feed(const std::uint8_t* data, std::size_t n) {
    std::size_t pos = 0;
    while (pos < n) {
        if (payload_left_ > 0) {
            const std::uint64_t take = std::min<std::uint64_t>(payload_left_, n - pos);
            payload_left_ -= take;
            pos += static_cast<std::size_t>(take);
            continue;
        }
        // header_ holds at most 14 bytes: 2 fixed, 8 of extended length and 4 of mask, and need_
        // never asks for more.
        header_[have_++] = data[pos++];
        if (have_ == 2) {
            const std::uint8_t len7 = header_[1] & 0x7F;
            // Example: second byte 0xFE means length code 126 with the mask bit set, so need_ = 2
            // + 2 + 4 = 8.
            need_ = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((header_[1] & 0x80) ? 4 : 0);
        }
        if (have_ < 2 || have_ < need_) continue;
        const std::uint8_t len7 = header_[1] & 0x7F;
        std::uint64_t length = len7;
        if (len7 == 126) {
            length = (std::uint64_t{header_[2]} << 8) | header_[3];
        } else if (len7 == 127) {
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | header_[2 + static_cast<std::size_t>(i)];
        }
        if (length > limit_) return Verdict::FrameTooBig;
        const std::uint8_t opcode = header_[0] & 0x0F;
        const bool fin = (header_[0] & 0x80) != 0;
        // A continuation adds to the running text total only while a text message is open; a
        // binary frame closes it, and control frames leave it as it is.
        if (opcode == 0x1 || (opcode == 0x0 && in_text_)) { // control frames may come between fragments
            text_bytes_ = opcode == 0x1 ? length : text_bytes_ + length;
            if (text_bytes_ > text_limit_) return Verdict::TextTooBig;
            in_text_ = !fin;
        } else if (opcode == 0x2) {
            in_text_ = false;
        }
        payload_left_ = length;
        have_ = 0;
        need_ = 2;
    }
    return Verdict::Fine;
}

} // namespace sivra::ndi
