/*
 * Splits a binary frame message into header fields and a pixel span, naming each way it can fail,
 * and converts RGBA to BGRA byte order. The parser only checks and slices: the returned view
 * points into the caller's message, which must outlive it.
 */
#include "ndi/frame_message.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sivra::ndi {
namespace {
std::uint32_t read_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

__extension__ typedef unsigned __int128 u128;

// Builds the digits last to first by prepending, since the value may not fit a standard integer
// formatter; 0 needs its own case because the loop would yield an empty string.
std::string decimal(u128 v) {
    if (v == 0) return "0";
    std::string s;
    while (v != 0) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return s;
}
} // namespace

FrameParse parse_frame_message(std::span<const std::uint8_t> m) {
    if (m.empty()) return FrameIgnored{};
    PixelFormat format = PixelFormat::Rgba;
    std::size_t offset = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Any first byte of 3 or more is read as the older layout, which is always RGBA.
    if (m[0] >= 3) {
        if (m.size() < 8) return FrameIgnored{};
        width = read_le32(m.data());
        height = read_le32(m.data() + 4);
        offset = 8;
    } else {
        if (m.size() < 9) return FrameTooSmall{m.size()};
        format = static_cast<PixelFormat>(m[0]);
        width = read_le32(m.data() + 1);
        height = read_le32(m.data() + 5);
        offset = 9;
    }
    const std::size_t actual = m.size() - offset;
    // Computed in 128 bits because two 32-bit sizes times 4 can reach 2^66. Example: UYVY
    // 1920x1080 expects 4147200 pixel bytes, so a 4147209-byte message.
    const u128 expected = u128{width} * height * (format == PixelFormat::Uyvy ? 2u : 4u);
    if (width == 0 || height == 0 || expected != actual) return FrameSizeMismatch{decimal(expected), actual};
    return FrameView{format, width, height, m.subspan(offset)};
}

void swap_red_blue(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    const std::size_t n = in.size() < out.size() ? in.size() : out.size();
    const std::uint8_t* src = in.data();
    std::uint8_t* dst = out.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: keep G and A, move R and B across with 16-bit shifts.
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0x000000FF);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Each 32-bit lane is one little-endian pixel: the right shift brings byte 2 down to byte
        // 0 and the left shift lifts byte 0 to byte 2, each masked to one byte.
        const __m128i r = _mm_or_si128(_mm_and_si128(v, keep),
                                       _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                    _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
#endif
    for (; i + 4 <= n; i += 4) {
        dst[i] = src[i + 2];
        dst[i + 1] = src[i + 1];
        dst[i + 2] = src[i];
        dst[i + 3] = src[i + 3];
    }
    // Trailing bytes that do not fill a whole pixel are copied unchanged; only the shorter span's
    // length is touched.
    for (; i < n; ++i) dst[i] = src[i];
}

} // namespace sivra::ndi
