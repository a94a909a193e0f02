// The embedding pipeline end to end: the fixture folder is compressed and linked into this
// test by the same build tool as the application's front end.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "main/app_context.hpp"
#include "shell/embedded_front_end.hpp"

namespace fs = std::filesystem;
using namespace sivra;

namespace {

const fs::path kFixture = fs::path(SIVRA_SHELL_FIXTURES) / "front_end";

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(FrontEndAssets, EveryFileRoundTripsThroughBrotli) {
    const main::AssetMap map = main::embedded_asset_map();
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(kFixture)) {
        if (!item.is_regular_file()) continue;
        ++files;
        const std::string url = "/" + fs::relative(item.path(), kFixture).generic_string();
        const main::EmbeddedAsset* asset = map.find(url);
        ASSERT_NE(asset, nullptr) << url;
        auto data = shell::decompress_asset(*asset);
        ASSERT_TRUE(data.has_value()) << url;
        EXPECT_EQ(*data, read(item.path())) << url;
    }
    EXPECT_EQ(map.count, files);
    EXPECT_EQ(map.find("/missing.html"), nullptr);
    EXPECT_EQ(map.find("index.html"), nullptr) << "paths keep their leading slash";
}

TEST(FrontEndAssets, ServesPagesWithTheirTypes) {
    const main::AssetMap map = main::embedded_asset_map();
    auto root = shell::serve_embedded(map, "/", "");
    EXPECT_EQ(root.status, 200);
    EXPECT_EQ(root.content_type, "text/html");
    EXPECT_EQ(root.body, read(kFixture / "index.html"));

    auto script = shell::serve_embedded(map, "/assets/app.js", "");
    EXPECT_EQ(script.content_type, "text/javascript");

    auto spaced = shell::serve_embedded(map, "/fonts/Roboto%20Black.txt", "");
    EXPECT_EQ(spaced.status, 200);

    auto empty = shell::serve_embedded(map, "/assets/empty.css", "");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");

    EXPECT_EQ(shell::serve_embedded(map, "/nope.js", "").status, 404);
    EXPECT_EQ(shell::serve_embedded(map, "/assets/%zz", "").status, 400);
}

TEST(FrontEndAssets, RangeRequestsGetTheirPart) {
    const main::AssetMap map = main::embedded_asset_map();
    auto part = shell::serve_embedded(map, "/fonts/Roboto%20Black.txt", "bytes=10-15");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "abcdef");
    ASSERT_NE(part.header("Content-Range"), nullptr);
    EXPECT_EQ(*part.header("Content-Range"), "bytes 10-15/36");

    auto past = shell::serve_embedded(map, "/fonts/Roboto%20Black.txt", "bytes=36-");
    EXPECT_EQ(past.status, 416);
    EXPECT_EQ(*past.header("Content-Range"), "bytes */36");
}

TEST(FrontEndAssets, CorruptDataIsAnErrorNotGarbage) {
    const unsigned char junk[] = {0xff, 0x00, 0x12, 0x34};
    const main::EmbeddedAsset bad{"/bad.js", junk, sizeof junk, 10};
    EXPECT_FALSE(shell::decompress_asset(bad).has_value());

    // Valid data that decodes to a different length than recorded is refused too.
    const main::EmbeddedAsset* good = main::embedded_asset_map().find("/assets/app.js");
    ASSERT_NE(good, nullptr);
    main::EmbeddedAsset wrong_size = *good;
    wrong_size.original_size += 1;
    EXPECT_FALSE(shell::decompress_asset(wrong_size).has_value());
}
