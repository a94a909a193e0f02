// The asset protocol on a real folder tree with links that point in and out.
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "shell/reply_body.hpp"
#include "shell/resource_scope.hpp"

namespace fs = std::filesystem;
using namespace sivra::shell;

namespace {

class ResourceScope : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        base_ = fs::temp_directory_path() / ("sivra-scope-" + std::to_string(rd()));
        res_ = base_ / "res";
        fs::create_directories(res_ / "video-library");
        fs::create_directories(base_ / "res-sibling");
        fs::create_directories(base_ / "outdir");
        write(res_ / "video-library" / "manifest.json", "[\"a.mp4\"]");
        write(res_ / "clip.mp4", std::string(1000, 'v'));
        write(base_ / "secret.txt", "secret");
        write(base_ / "res-sibling" / "x.txt", "sibling");
        write(base_ / "outdir" / "y.txt", "y");
        fs::create_symlink(res_ / "clip.mp4", res_ / "link-in.mp4");
        fs::create_symlink("../secret.txt", res_ / "link-out.txt");
        fs::create_symlink(base_ / "outdir", res_ / "dir-out");
    }
    void TearDown() override { fs::remove_all(base_); }
    static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
    std::string url(const fs::path& p) const {
        std::string out = "/";
        for (unsigned char c : p.string()) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
                out += static_cast<char>(c);
            else {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                out += buf;
            }
        }
        return out;
    }
    fs::path base_, res_;
};

} // namespace

TEST_F(ResourceScope, ResolvesLinksBeforeTheScopeCheck) {
    struct Case {
        fs::path path;
        ScopeVerdict verdict;
    };
    const Case cases[] = {
        {res_ / "clip.mp4", ScopeVerdict::Inside},
        {res_ / "video-library" / "manifest.json", ScopeVerdict::Inside},
        {res_ / "video-library" / ".." / "clip.mp4", ScopeVerdict::Inside},
        {res_ / "link-in.mp4", ScopeVerdict::Inside},
        {res_ / "not-there.mp4", ScopeVerdict::Inside}, // inside, missing: the server says 404
        {res_ / ".." / "secret.txt", ScopeVerdict::Outside},
        {res_ / "video-library" / ".." / ".." / "secret.txt", ScopeVerdict::Outside},
        {res_ / "link-out.txt", ScopeVerdict::Outside},
        {res_ / "dir-out" / "y.txt", ScopeVerdict::Outside},
        {res_ / "dir-out" / ".." / "clip.mp4", ScopeVerdict::Outside}, // ".." after the link leaves too
        {base_ / "res-sibling" / "x.txt", ScopeVerdict::Outside},      // same name prefix, other folder
        {"/etc/passwd", ScopeVerdict::Outside},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_in_scope(res_, c.path).verdict, c.verdict) << c.path;
    EXPECT_EQ(resolve_in_scope(res_, "relative/path").verdict, ScopeVerdict::Unresolvable);
}

TEST_F(ResourceScope, ServesFilesInsideAndRefusesTheRest) {
    auto whole = serve_resource_file(res_, url(res_ / "clip.mp4"), "");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.content_type, "video/mp4");
    EXPECT_EQ(whole.file, fs::canonical(res_ / "clip.mp4"));
    EXPECT_EQ(whole.file_offset, 0u);
    EXPECT_EQ(whole.file_length, 1000u);

    auto part = serve_resource_file(res_, url(res_ / "link-in.mp4"), "bytes=100-199");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.file, fs::canonical(res_ / "clip.mp4")); // the link's target, never the link
    EXPECT_EQ(part.file_offset, 100u);
    EXPECT_EQ(part.file_length, 100u);
    EXPECT_EQ(*part.header("Content-Range"), "bytes 100-199/1000");

    EXPECT_EQ(serve_resource_file(res_, url(res_ / "clip.mp4"), "bytes=1000-").status, 416);
    EXPECT_EQ(serve_resource_file(res_, url(res_ / ".." / "secret.txt"), "").status, 403);
    EXPECT_EQ(serve_resource_file(res_, url(res_ / "link-out.txt"), "").status, 403);
    EXPECT_EQ(serve_resource_file(res_, url(res_ / "dir-out" / "y.txt"), "").status, 403);
    EXPECT_EQ(serve_resource_file(res_, url(base_ / "missing-outside.txt"), "").status, 403);
    EXPECT_EQ(serve_resource_file(res_, url(res_ / "missing.mp4"), "").status, 404);
    EXPECT_EQ(serve_resource_file(res_, url(res_ / "video-library"), "").status, 404); // folders are not files
    EXPECT_EQ(serve_resource_file(res_, "/%2Fetc%2F%zz", "").status, 400);
    EXPECT_EQ(serve_resource_file(res_, "/%00", "").status, 400);
}

namespace {
std::string read_all(FileRange& range) {
    std::string out;
    char piece[3];
    while (std::size_t n = range.read(piece, sizeof piece)) out.append(piece, n);
    return out;
}
} // namespace

TEST_F(ResourceScope, RepliesBecomeTheRequestedBytes) {
    write(res_ / "digits.txt", "0123456789");
    auto part = serve_resource_file(res_, url(res_ / "digits.txt"), "bytes=3-6");
    ReplyBody body = take_reply_body(part);
    ASSERT_TRUE(body.file);
    EXPECT_EQ(body.length, 4u);
    EXPECT_EQ(read_all(*body.file), "3456");

    // A file that shrinks while it is read ends the body early, with what is still there.
    auto stale = serve_resource_file(res_, url(res_ / "digits.txt"), "bytes=5-9");
    ReplyBody cut = take_reply_body(stale);
    write(res_ / "digits.txt", "0123456");
    ASSERT_TRUE(cut.file);
    EXPECT_EQ(read_all(*cut.file), "56");
    EXPECT_TRUE(cut.file->error().empty());

    // A file gone before it is opened is a 404.
    auto gone = serve_resource_file(res_, url(res_ / "digits.txt"), "");
    fs::remove(res_ / "digits.txt");
    ReplyBody missing = take_reply_body(gone);
    EXPECT_EQ(gone.status, 404);
    ASSERT_NE(missing.memory, nullptr);
    g_bytes_unref(missing.memory);

    HttpReply text = text_reply(404, "gone");
    ReplyBody memory = take_reply_body(text);
    ASSERT_NE(memory.memory, nullptr);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(memory.memory, &size));
    EXPECT_EQ(std::string(data, size), "gone");
    g_bytes_unref(memory.memory);
}

TEST_F(ResourceScope, AcceptsEncodedAndPlainPaths) {
    const fs::path file = res_ / "clip.mp4";
    EXPECT_EQ(asset_url_file(url(file)), file);            // encodeURIComponent form
    EXPECT_EQ(asset_url_file(file.string()), file);        // plain path after the host
    EXPECT_FALSE(asset_url_file("/").has_value());
}
