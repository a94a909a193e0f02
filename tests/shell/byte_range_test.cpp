#include <gtest/gtest.h>

#include "shell/byte_range.hpp"
#include "shell/mime_type.hpp"

using sivra::shell::parse_range;
using Kind = sivra::shell::RangeRequest::Kind;

TEST(ByteRange, ParsesTheFormsMediaLoadersSend) {
    struct Case {
        const char* header;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first, last;
    };
    const Case cases[] = {
        {"", 100, Kind::Whole, 0, 0},
        {"bytes=0-", 100, Kind::Part, 0, 99},
        {"bytes=10-19", 100, Kind::Part, 10, 19},
        {"bytes=90-200", 100, Kind::Part, 90, 99},  // end clamped to the size
        {"bytes=-30", 100, Kind::Part, 70, 99},     // suffix
        {"bytes=-500", 100, Kind::Part, 0, 99},     // suffix longer than the file
        {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=150-160", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=20-10", 100, Kind::Whole, 0, 0},    // invalid: ignored
        {"bytes=0-1,5-6", 100, Kind::Whole, 0, 0},  // several ranges: whole file
        {"items=0-5", 100, Kind::Whole, 0, 0},
        {"bytes=a-5", 100, Kind::Whole, 0, 0},
        {"bytes=5", 100, Kind::Whole, 0, 0},
        {" bytes= 5 - 9 ", 100, Kind::Part, 5, 9},
    };
    for (const auto& c : cases) {
        const auto r = parse_range(c.header, c.size);
        EXPECT_EQ(r.kind, c.kind) << c.header;
        if (c.kind == Kind::Part) {
            EXPECT_EQ(r.first, c.first) << c.header;
            EXPECT_EQ(r.last, c.last) << c.header;
        }
    }
}

TEST(MimeType, ScriptsMediaAndUnknownFiles) {
    using sivra::shell::mime_type_for;
    EXPECT_EQ(mime_type_for("/assets/index-D9.js"), "text/javascript"); // module scripts need it
    EXPECT_EQ(mime_type_for("/index.html"), "text/html");
    EXPECT_EQ(mime_type_for("/clip.MP4"), "video/mp4");
    EXPECT_EQ(mime_type_for("/hero.webm"), "video/webm");
    EXPECT_EQ(mime_type_for("/model.glb"), "model/gltf-binary");
    EXPECT_EQ(mime_type_for("/fonts/Roboto-Black.woff2"), "font/woff2");
    EXPECT_EQ(mime_type_for("/.DS_Store"), "application/octet-stream");
    EXPECT_EQ(mime_type_for("/dir.v2/README"), "application/octet-stream");
}
