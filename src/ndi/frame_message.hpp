#pragma once
// The binary frame message of the frame server:
//   byte 0 pixel format (0 RGBA, 1 BGRA, 2 UYVY), bytes 1..4 width, 5..8 height (little-endian),
//   then the pixels, rows top to bottom without padding.
// An older header without the format byte (width at 0, height at 4, RGBA from 8) is told apart
// by its first byte alone: 3 or more.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace sivra::ndi {

enum class PixelFormat : std::uint8_t { Rgba = 0, Bgra = 1, Uyvy = 2 };

struct FrameView {
    PixelFormat format;
    std::uint32_t width;
    std::uint32_t height;
    std::span<const std::uint8_t> pixels;
};

// Nothing to do and nothing to say: an empty message, or an older header shorter than 8 bytes.
struct FrameIgnored {};
// A newer header cut short (fewer than 9 bytes).
struct FrameTooSmall {
    std::size_t length;
};
// The pixel bytes do not match the header, or the header names an empty picture.
struct FrameSizeMismatch {
    std::string expected; // decimal; the product may exceed 64 bits
    std::size_t actual;
};

using FrameParse = std::variant<FrameIgnored, FrameTooSmall, FrameSizeMismatch, FrameView>;

FrameParse parse_frame_message(std::span<const std::uint8_t> message);

// Copies RGBA pixels into `out` (same size) with bytes 0 and 2 of every pixel exchanged.
void swap_red_blue(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

} // namespace sivra::ndi
