// Build tool: compresses every file of a folder with Brotli and writes a C++ source that
// pulls the compressed blobs in with the assembler's .incbin (fast to build, whatever the
// size of the media) and a table from URL path to blob, sorted for binary search.
//
//   sivra-embed-assets <input folder> <output folder>
//
// Output: <output folder>/blobs/<n>.br and <output folder>/embedded_assets.cpp, which defines
// sivra::main::embedded_asset_map().
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes only when the content differs, so unchanged blobs keep their time stamps.
void write_if_changed(const fs::path& p, const std::string& data) {
    std::error_code ec;
    if (fs::exists(p, ec) && fs::file_size(p, ec) == data.size() && read_file(p) == data) return;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string compress(const std::string& data) {
    // Quality 11 is slow on large media that barely shrinks; those get quality 9.
    const int quality = data.size() > (4u << 20) ? 9 : BROTLI_MAX_QUALITY;
    size_t out_size = BrotliEncoderMaxCompressedSize(data.size());
    if (out_size == 0) out_size = data.size() + 1024;
    std::string out(out_size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(out_size);
    return out;
}

std::string cpp_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The blob's path goes inside two layers of quoting (assembler string in a C++ literal).
std::string asm_path(const std::string& s) {
    for (unsigned char c : s)
        if (c == '"' || c == '\\' || c < 0x20) throw std::runtime_error("unsupported character in path " + s);
    return s;
}

// Changes to a blob must change the generated source, or the build would keep the old object.
std::uint64_t fnv1a(const std::string& data) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
    return h;
}

struct Entry {
    std::string url_path;
    fs::path file;
    std::size_t original_size = 0;
    std::size_t compressed_size = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: sivra-embed-assets <input folder> <output folder>\n";
        return 2;
    }
    try {
        const fs::path input = fs::absolute(argv[1]);
        const fs::path output = fs::absolute(argv[2]);
        if (!fs::is_directory(input)) {
            std::cerr << "sivra-embed-assets: " << input << " is not a folder (was the front end built?)\n";
            return 1;
        }
        fs::create_directories(output / "blobs");

        std::vector<Entry> entries;
        for (const auto& item : fs::recursive_directory_iterator(input, fs::directory_options::follow_directory_symlink)) {
            if (!item.is_regular_file()) continue;
            Entry e;
            e.url_path = "/" + fs::relative(item.path(), input).generic_string();
            e.file = item.path();
            entries.push_back(std::move(e));
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.url_path < b.url_path; });

        std::ostringstream blobs;
        std::ostringstream table;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            const std::string data = read_file(e.file);
            const std::string packed = compress(data);
            e.original_size = data.size();
            e.compressed_size = packed.size();
            const fs::path blob = output / "blobs" / (std::to_string(i) + ".br");
            write_if_changed(blob, packed);
            const std::string sym = "sivra_embedded_asset_" + std::to_string(i);
            blobs << "    \".globl " << sym << "\\n.hidden " << sym << "\\n.type " << sym << ", @object\\n.balign 16\\n"
                  << sym << ":\\n.incbin \\\"" << asm_path(blob.string()) << "\\\"\\n.size " << sym << ", .-" << sym
                  << "\\n\"\n";
            table << "    {" << cpp_string(e.url_path) << ", " << sym << ", " << e.compressed_size << "u, "
                  << e.original_size << "u}, // " << std::hex << fnv1a(packed) << std::dec << "\n";
        }

        std::ostringstream src;
        src << "// Generated by sivra-embed-assets from " << input.generic_string() << ". Do not edit.\n"
            << "#include \"main/app_context.hpp\"\n\n";
        if (!entries.empty()) {
            src << "__asm__(\".section .rodata.sivra_embedded_assets,\\\"a\\\"\\n\"\n" << blobs.str()
                << "    \".previous\\n\");\n\nextern \"C\" {\n";
            for (std::size_t i = 0; i < entries.size(); ++i)
                src << "extern const unsigned char sivra_embedded_asset_" << i << "[];\n";
            src << "}\n\nnamespace {\nconst sivra::main::EmbeddedAsset kAssets[] = {\n" << table.str() << "};\n}\n\n";
        }
        src << "namespace sivra::main {\nAssetMap embedded_asset_map() {\n";
        if (entries.empty())
            src << "    return {};\n";
        else
            src << "    return AssetMap{kAssets, sizeof(kAssets) / sizeof(kAssets[0])};\n";
        src << "}\n} // namespace sivra::main\n";
        // Always written, so the build sees this step as done; its content changes with any blob.
        std::ofstream(output / "embedded_assets.cpp", std::ios::binary | std::ios::trunc) << src.str();
        std::cout << "sivra-embed-assets: " << entries.size() << " files from " << input.generic_string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "sivra-embed-assets: " << e.what() << "\n";
        return 1;
    }
}
