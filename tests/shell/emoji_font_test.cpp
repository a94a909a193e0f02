// The emoji font that GTK's own text (open drop-down menus) draws with: written once into the cache
// folder, given to fontconfig, and drawn by Pango and cairo in colour.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>

#include "shell/cache_file.hpp"
#include "shell/emoji_font.hpp"
#include "support/headless_process.hpp"

namespace fs = std::filesystem;
using namespace sivra::shell;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const char> bytes(const std::string& s) { return {s.data(), s.size()}; }

fs::path path_of(const std::variant<fs::path, std::string>& r) {
    if (auto* why = std::get_if<std::string>(&r)) ADD_FAILURE() << *why;
    return std::holds_alternative<fs::path>(r) ? std::get<fs::path>(r) : fs::path();
}

ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(CachedFile, WritesOnceUnderAContentNameAndLeavesNoPartialFile) {
    sivra::test::TempDir dir;
    const fs::path folder = dir.path() / "cache" / "fonts"; // made on demand
    const std::string a(100'003, 'a'); // not a whole number of hash words
    const fs::path first = path_of(cached_file(folder, "Font", "ttf", bytes(a)));
    ASSERT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(read_file(first), a);
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(first.extension(), ".ttf");

    // A later start finds its file and keeps it as it is.
    const ino_t written = inode(first);
    EXPECT_EQ(path_of(cached_file(folder, "Font", "ttf", bytes(a))), first);
    EXPECT_EQ(inode(first), written);

    // Another build's font, even one byte different, has a file of its own beside it.
    std::string b = a;
    b[77'777] = 'b';
    const fs::path second = path_of(cached_file(folder, "Font", "ttf", bytes(b)));
    EXPECT_NE(second, first);
    EXPECT_EQ(read_file(second), b);
    EXPECT_EQ(read_file(first), a);

    // A file cut short under the final name (a full disk, a crash elsewhere) is written anew.
    fs::resize_file(first, 10);
    EXPECT_EQ(path_of(cached_file(folder, "Font", "ttf", bytes(a))), first);
    EXPECT_EQ(read_file(first), a);

    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2u);
}

TEST(CachedFile, ReportsAFolderThatCannotBeMade) {
    sivra::test::TempDir dir;
    std::ofstream(dir.path() / "plain-file") << "x";
    const auto r = cached_file(dir.path() / "plain-file" / "fonts", "Font", "ttf", bytes(std::string("data")));
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find("plain-file"), std::string::npos) << std::get<std::string>(r);
}

TEST(EmojiFont, WhatFontconfigCannotUseIsReportedNotAdded) {
    sivra::test::TempDir dir;
    const std::string junk(4096, '\x5a');
    struct Case {
        std::span<const char> font;
        const char* says;
    };
    for (const Case& c : {Case{{}, "carries no emoji font"}, Case{bytes(junk), "fontconfig cannot read"}}) {
        const auto why = add_app_font(c.font, dir.path());
        ASSERT_TRUE(why.has_value()) << c.says;
        EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
}

#ifdef SIVRA_EMOJI_FONT
// The built font, given to fontconfig, is what Pango picks for an emoji in a plain sans text, and
// cairo draws it in colour (an outline-only colour font would draw nothing or a grey box).
TEST(EmojiFont, PangoDrawsEmojiInColourFromTheAddedFont) {
    sivra::test::TempDir dir;
    const std::string font = read_file(SIVRA_EMOJI_FONT);
    ASSERT_GT(font.size(), 1'000'000u);
    ASSERT_EQ(add_app_font(bytes(font), dir.path()), std::nullopt);

    // fontconfig's answer for U+1F3B5 (musical note) comes from the cache folder.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, 0x1F3B5);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    ASSERT_NE(sorted, nullptr);
    std::string covering;
    for (int i = 0; i < sorted->nfont && covering.empty(); ++i) {
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, 0x1F3B5) &&
            FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            covering = reinterpret_cast<const char*>(file);
    }
    FcFontSetDestroy(sorted);
    FcCharSetDestroy(chars);
    FcPatternDestroy(pattern);
    EXPECT_EQ(fs::path(covering).parent_path(), dir.path());

    // Drawn as a menu item is: black text on white, through Pango's default font map.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 48);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string("Sans 20");
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, "\xF0\x9F\x8E\xB5\xF0\x9F\x94\xA5", -1); // musical note, fire
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    int coloured = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 160; ++x) {
            const unsigned char* px = data + y * stride + x * 4; // B, G, R, A
            const int hi = std::max({px[0], px[1], px[2]}), lo = std::min({px[0], px[1], px[2]});
            if (hi - lo > 80) ++coloured;
        }
    EXPECT_GT(coloured, 100) << "the emoji are not drawn in colour";
    g_object_unref(layout);
    pango_font_description_free(desc);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
#endif
