// Build tool: draws the application icon at the bundle sizes and writes
//   <out>/icons/32x32.png, 128x128.png, 128x128@2x.png (256 x 256),
//   <out>/icons/32x32.rgba (raw RGBA, 4,096 bytes) and
//   <out>/window_icon.cpp, which compiles the raw 32 x 32 RGBA in as the default window icon.
//
//   sivra-make-icons <output folder>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <zlib.h>

namespace fs = std::filesystem;

namespace {

using Rgba = std::vector<std::uint8_t>;

// A dark rounded tile with a glowing ring and three level bars: music turned into light.
Rgba draw(int size) {
    Rgba px(static_cast<std::size_t>(size) * size * 4);
    const double s = size;
    const int samples = 4; // supersampling per axis for smooth edges
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double u = (x + (sx + 0.5) / samples) / s; // 0..1
                    const double v = (y + (sy + 0.5) / samples) / s;
                    // Rounded square, corner radius 0.2.
                    const double cx = std::clamp(u, 0.2, 0.8), cy = std::clamp(v, 0.2, 0.8);
                    if (std::hypot(u - cx, v - cy) > 0.2 + 1e-9) continue;
                    double pr = 0.08 + 0.20 * v, pg = 0.03, pb = 0.18 + 0.22 * (1 - v);
                    const double d = std::hypot(u - 0.5, v - 0.5);
                    const double ring = std::exp(-std::pow((d - 0.33) / 0.035, 2));
                    pr += ring * 0.85, pg += ring * 0.35, pb += ring * 1.0;
                    const double bars[3] = {0.30, 0.45, 0.22};
                    for (int i = 0; i < 3; ++i) {
                        const double bx = 0.36 + i * 0.14;
                        if (std::abs(u - bx) < 0.045 && std::abs(v - 0.5) < bars[i] / 1.6) {
                            pr = 0.35, pg = 0.95, pb = 1.0;
                        }
                    }
                    r += std::min(pr, 1.0), g += std::min(pg, 1.0), b += std::min(pb, 1.0), a += 1;
                }
            }
            const double n = samples * samples;
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
            const double cover = a / n;
            p[0] = static_cast<std::uint8_t>(std::lround(a > 0 ? r / a * 255 : 0));
            p[1] = static_cast<std::uint8_t>(std::lround(a > 0 ? g / a * 255 : 0));
            p[2] = static_cast<std::uint8_t>(std::lround(a > 0 ? b / a * 255 : 0));
            p[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
        }
    }
    return px;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string png(const Rgba& px, int size) {
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0'; // filter: none
        raw.append(reinterpret_cast<const char*>(&px[static_cast<std::size_t>(y) * size * 4]), static_cast<std::size_t>(size) * 4);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    packed.resize(packed_size);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_u32(ihdr, static_cast<std::uint32_t>(size));
    put_u32(ihdr, static_cast<std::uint32_t>(size));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

void write(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: sivra-make-icons <output folder>\n";
        return 2;
    }
    try {
        const fs::path out = fs::absolute(argv[1]);
        fs::create_directories(out / "icons");
        const std::array<std::pair<int, const char*>, 3> sizes{{{32, "32x32.png"}, {128, "128x128.png"}, {256, "128x128@2x.png"}}};
        for (const auto& [size, name] : sizes) write(out / "icons" / name, png(draw(size), size));
        const Rgba small = draw(32);
        const fs::path rgba = out / "icons" / "32x32.rgba";
        write(rgba, std::string(small.begin(), small.end()));
        write(out / "window_icon.cpp",
              "// Generated by sivra-make-icons. Do not edit.\n#include \"main/app_context.hpp\"\n\n"
              "__asm__(\".section .rodata.sivra_window_icon,\\\"a\\\"\\n.balign 16\\n"
              "sivra_window_icon_rgba:\\n.incbin \\\"" + rgba.string() + "\\\"\\n.previous\\n\");\n"
              "extern \"C\" const unsigned char sivra_window_icon_rgba[];\n\n"
              "namespace sivra::main {\nstd::span<const unsigned char> embedded_window_icon() {\n"
              "    return {sivra_window_icon_rgba, 4096};\n}\n} // namespace sivra::main\n");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "sivra-make-icons: " << e.what() << "\n";
        return 1;
    }
}
