// Turning an X image into the packed, opaque BGRA picture the sender takes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "window_capture/x11_window_grabber.hpp"

#include <X11/Xutil.h>

namespace {
struct Image {
    std::vector<char> data;
    XImage x{};
};

// A ZPixmap image of w x h pixels, `bpp` bits each, rows `stride` bytes apart.
Image make_image(int w, int h, int bpp, int depth, int stride, unsigned long red, unsigned long green,
                 unsigned long blue) {
    Image img;
    img.data.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
    XImage& x = img.x;
    x.width = w;
    x.height = h;
    x.format = ZPixmap;
    x.data = img.data.data();
    x.byte_order = LSBFirst;
    x.bitmap_unit = 32;
    x.bitmap_bit_order = LSBFirst;
    x.bitmap_pad = 32;
    x.depth = depth;
    x.bytes_per_line = stride;
    x.bits_per_pixel = bpp;
    x.red_mask = red;
    x.green_mask = green;
    x.blue_mask = blue;
    XInitImage(&x);
    return img;
}

std::vector<int> px(const std::vector<std::uint8_t>& out, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = out.data() + (static_cast<std::size_t>(y) * w + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(BgraScale, PaddedRowsArePackedAndAlphaIsOpaque) {
    // 3 x 2 pixels of 32 bits in rows of 16 bytes: 4 bytes of padding per row.
    Image img = make_image(3, 2, 32, 24, 16, 0xFF0000, 0xFF00, 0xFF);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            XPutPixel(&img.x, x, y, static_cast<unsigned long>((x * 40 + 10) << 16 | (y * 100) << 8 | 7));
    std::memset(img.data.data() + 12, 0x55, 4); // padding must not show
    std::vector<std::uint8_t> out;
    sivra::window_capture::x11::scale_to_bgra(img.x, 3, 2, out);
    ASSERT_EQ(out.size(), 24u);
    EXPECT_EQ(px(out, 3, 0, 0), (std::vector<int>{7, 0, 10, 255}));
    EXPECT_EQ(px(out, 3, 2, 0), (std::vector<int>{7, 0, 90, 255}));
    EXPECT_EQ(px(out, 3, 1, 1), (std::vector<int>{7, 100, 50, 255}));
}

TEST(BgraScale, NearestNeighbourUpAndDown) {
    Image img = make_image(2, 2, 32, 24, 8, 0xFF0000, 0xFF00, 0xFF);
    XPutPixel(&img.x, 0, 0, 0xFF0000);
    XPutPixel(&img.x, 1, 0, 0x00FF00);
    XPutPixel(&img.x, 0, 1, 0x0000FF);
    XPutPixel(&img.x, 1, 1, 0xFFFFFF);
    std::vector<std::uint8_t> up;
    sivra::window_capture::x11::scale_to_bgra(img.x, 4, 4, up);
    EXPECT_EQ(px(up, 4, 1, 1), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(px(up, 4, 2, 1), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(px(up, 4, 1, 2), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(px(up, 4, 3, 3), (std::vector<int>{255, 255, 255, 255}));
    std::vector<std::uint8_t> down;
    sivra::window_capture::x11::scale_to_bgra(img.x, 1, 1, down);
    EXPECT_EQ(down, (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

TEST(BgraScale, OtherChannelLayoutsAreReadThroughTheirMasks) {
    // Red in the low byte (a BGR visual).
    Image bgr = make_image(1, 1, 32, 24, 4, 0xFF, 0xFF00, 0xFF0000);
    XPutPixel(&bgr.x, 0, 0, 0x302010);
    std::vector<std::uint8_t> out;
    sivra::window_capture::x11::scale_to_bgra(bgr.x, 1, 1, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 255}));
    // 16-bit 5-6-5: full red and full blue keep their top bits.
    Image rgb565 = make_image(2, 1, 16, 16, 4, 0xF800, 0x07E0, 0x001F);
    XPutPixel(&rgb565.x, 0, 0, 0xF800);
    XPutPixel(&rgb565.x, 1, 0, 0x001F);
    sivra::window_capture::x11::scale_to_bgra(rgb565.x, 2, 1, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0xF8, 255, 0xF8, 0, 0, 255}));
}
