// The frame message, the config message and the frame-header watch, without a network.
#include <gtest/gtest.h>

#include <random>

#include "ndi/config_message.hpp"
#include "ndi/frame_limited_stream.hpp"
#include "ndi/frame_message.hpp"
#include "frame_message_bytes.hpp"

using namespace sivra::ndi;
using sivra::test::frame_message;

namespace {
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t fill = 7) { return std::vector<std::uint8_t>(n, fill); }

// Builds the newer message and removes its leading format byte. That leaves an 8-byte
// width-and-height header in front of the pixels.
std::vector<std::uint8_t> older_header(std::uint32_t w, std::uint32_t h, std::size_t pixel_bytes) {
    auto m = frame_message(0, w, h, bytes(pixel_bytes));
    m.erase(m.begin()); // the older form has no format byte
    return m;
}

// Keeps the first n bytes. For example, cutting a 9-byte newer header to 8 keeps the format, the
// width and three bytes of the height.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> v, std::size_t n) {
    v.resize(n);
    return v;
}

struct FrameCase {
    const char* what;
    std::vector<std::uint8_t> message;
    // Expected outcome: "ignored", "small:<len>", "size:<expected>:<actual>", "ok:<format>:<w>x<h>:<pixel bytes>"
    std::string expect;
};

// Maps each FrameParse alternative to the string form of FrameCase::expect, so one table checks
// all outcomes. std::get throws if an unexpected alternative arrives here.
std::string outcome(const FrameParse& p) {
    if (std::holds_alternative<FrameIgnored>(p)) return "ignored";
    if (auto* s = std::get_if<FrameTooSmall>(&p)) return "small:" + std::to_string(s->length);
    if (auto* m = std::get_if<FrameSizeMismatch>(&p)) return "size:" + m->expected + ":" + std::to_string(m->actual);
    auto& f = std::get<FrameView>(p);
    return "ok:" + std::to_string(static_cast<int>(f.format)) + ":" + std::to_string(f.width) + "x" +
           std::to_string(f.height) + ":" + std::to_string(f.pixels.size());
}
} // namespace

// Expected sizes are width x height x 4, or x 2 for UYVY. For RGBA 2x3 that is 24, and 65536 x
// 65536 x 4 is 17179869184. The size is text, so a product over 64 bits can still be compared. For
// the width-258 case, the bytes are read as format 2, width 0x01000001, and height 0x07000000,
// whose top byte is the first pixel value 7. That gives 16777217 x 117440512 x 2 =
// 3940649908830208, with 1040 - 9 = 1031 pixel bytes left. Empty input and the 7-byte message
// starting with 3 are ignored, while a one-byte message starting with 2 is too small.
TEST(FrameMessage, HeaderFormsSizesAndLimits) {
    const std::vector<FrameCase> cases = {
        {"empty", {}, "ignored"},
        {"newer header without pixels", frame_message(0, 2, 2, {}), "size:16:0"},
        {"8-byte message, newer form", cut(frame_message(1, 2, 2, {}), 8), "small:8"},
        {"one byte", {2}, "small:1"},
        {"RGBA exact", frame_message(0, 2, 3, bytes(24)), "ok:0:2x3:24"},
        {"RGBA one short", frame_message(0, 2, 3, bytes(23)), "size:24:23"},
        {"RGBA one long", frame_message(0, 2, 3, bytes(25)), "size:24:25"},
        {"BGRA exact", frame_message(1, 3, 1, bytes(12)), "ok:1:3x1:12"},
        {"UYVY exact", frame_message(2, 4, 2, bytes(16)), "ok:2:4x2:16"},
        {"UYVY carrying RGBA size", frame_message(2, 4, 2, bytes(32)), "size:16:32"},
        {"UYVY one short", frame_message(2, 4, 2, bytes(15)), "size:16:15"},
        {"width x height beyond 32 bits", frame_message(0, 65536, 65536, bytes(0)), "size:17179869184:0"},
        {"width x height x 4 beyond 64 bits", frame_message(0, 0xFFFFFFFFu, 0xFFFFFFFFu, bytes(4)),
         "size:73786976260478468100:4"},
        {"zero width", frame_message(0, 0, 5, {}), "size:0:0"},
        {"zero height, UYVY", frame_message(2, 5, 0, {}), "size:0:0"},
        {"older header", older_header(3, 2, 24), "ok:0:3x2:24"},
        {"older header cut to 7 bytes", std::vector<std::uint8_t>{3, 0, 0, 0, 1, 0, 0}, "ignored"},
        {"older header, wrong size", older_header(3, 2, 20), "size:24:20"},
        // An older header whose width has a low byte of 0..2 is read as the newer form.
        {"older header with width 258", older_header(258, 1, 1032), "size:3940649908830208:1031"},
        {"4K UYVY", frame_message(2, 3840, 2160, bytes(3840u * 2160u * 2u)), "ok:2:3840x2160:16588800"},
    };
    // The case name is printed with any failure.
    for (const auto& c : cases) EXPECT_EQ(outcome(parse_frame_message(c.message)), c.expect) << c.what;
}

// A fixed seed keeps the random pixels the same on every run. `out` is filled with 0xEE first, so
// a byte the swap never writes shows up as a mismatch.
TEST(FrameMessage, RedAndBlueSwapKeepsGreenAndAlpha) {
    // Lengths around the 16-byte blocks: whole pixels before and after the vector part.
    std::mt19937 rng(5);
    // 1, 3, 4, 5, 17 and 1000 pixels are 4, 12, 16, 20, 68 and 4000 bytes. They cover a tail
    // alone, one exact 16-byte block, a block plus a pixel, four blocks plus one, and whole blocks
    // only.
    for (std::size_t pixels : {1u, 3u, 4u, 5u, 17u, 1000u}) {
        std::vector<std::uint8_t> in(pixels * 4);
        for (auto& b : in) b = static_cast<std::uint8_t>(rng());
        std::vector<std::uint8_t> out(in.size(), 0xEE);
        swap_red_blue(in, out);
        for (std::size_t p = 0; p < pixels; ++p) {
            ASSERT_EQ(out[4 * p], in[4 * p + 2]) << pixels << " px, pixel " << p;
            ASSERT_EQ(out[4 * p + 1], in[4 * p + 1]);
            ASSERT_EQ(out[4 * p + 2], in[4 * p]);
            ASSERT_EQ(out[4 * p + 3], in[4 * p + 3]);
        }
    }
}

TEST(ConfigMessage, SkipsDeepNestingAndRefusesLongNames) {
    // Deeply nested members cost nothing beyond the text and change nothing.
    const std::size_t depth = 30000;
    // 30000 nested brackets precede frameRate. The parser must pass over them and still read the
    // member after them.
    const std::string deep = R"({"type":"config","junk":)" + std::string(depth, '[') + std::string(depth, ']') +
                             R"(,"frameRate":25})";
    auto changes = parse_config_message(deep);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->frameRate, 25u);
    // A bare nested array, however deep, is not a config message.
    EXPECT_FALSE(parse_config_message(std::string(depth, '[') + std::string(depth, ']')));

    // A name of exactly kMaxSourceNameBytes is kept. One byte more drops the name and records its
    // length in oversized_name, yet other keys still apply. A lone space sets blank_name.
    const std::string at_limit(kMaxSourceNameBytes, 'n');
    changes = parse_config_message(R"({"type":"config","name":")" + at_limit + "\"}");
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->name, at_limit);
    EXPECT_FALSE(changes->oversized_name);
    changes = parse_config_message(R"({"type":"config","name":")" + at_limit + "n\",\"width\":640}");
    ASSERT_TRUE(changes);
    EXPECT_FALSE(changes->name);
    EXPECT_EQ(changes->oversized_name, kMaxSourceNameBytes + 1);
    EXPECT_EQ(changes->width, 640u) << "the rest of the message still applies";
    changes = parse_config_message(R"({"type":"config","name":" "})");
    ASSERT_TRUE(changes);
    EXPECT_TRUE(changes->blank_name);
}

// A value applies only when it is a non-negative integer, or a string for name. Fractional,
// quoted, negative, null, array and object values leave the default.
TEST(ConfigMessage, AppliesOnlyWellTypedKeys) {
    struct Case {
        const char* text;
        bool is_config;
        NdiConfig after; // starting from the defaults
        bool zero_rate = false;
    };
    const NdiConfig d;
    // Copies the defaults and applies one edit, so each case states only what it changes.
    auto with = [&](auto change) {
        NdiConfig c = d;
        change(c);
        return c;
    };
    // 4294967297 is 2^32 + 1 and is expected to give width 1. 4294967296 is 2^32 and counts as a
    // zero frame rate, like 0, which leaves the rate unchanged and sets zero_frame_rate. A
    // repeated key takes its last value. A blank or empty name leaves the default.
    const std::vector<Case> cases = {
        {R"({"type":"config","frameRate":30})", true, with([](NdiConfig& c) { c.frameRate = 30; })},
        {R"({"type":"config","name":"Stage","width":1280,"height":720,"frameRate":50})", true,
         NdiConfig{"Stage", 1280, 720, 50}},
        {R"({"type":"config","width":1280.5})", true, d},
        {R"({"type":"config","width":"1280"})", true, d},
        {R"({"type":"config","width":-5})", true, d},
        {R"({"type":"config","name":42})", true, d},
        {R"({"type":"config","width":4294967297})", true, with([](NdiConfig& c) { c.width = 1; })},
        {R"({"type":"config","frameRate":0})", true, d, true},
        {R"({"type":"config","frameRate":4294967296})", true, d, true},
        {R"({"type":"config","frameRate":null,"height":null})", true, d},
        {R"({"type":"status","frameRate":30})", false, d},
        {R"({"frameRate":30})", false, d},
        {R"(["config"])", false, d},
        {R"({"type":"config",)", false, d},
        {"", false, d},
        // Only top-level members count; what is nested below them is skipped.
        {R"({"type":"config","extra":{"frameRate":5,"type":"x"},"frameRate":25})", true,
         with([](NdiConfig& c) { c.frameRate = 25; })},
        {R"({"type":"config","width":[1280],"height":{"v":720}})", true, d},
        {R"({"type":{"type":"config"},"frameRate":30})", false, d},
        {R"({"type":"config","frameRate":24,"frameRate":48})", true, with([](NdiConfig& c) { c.frameRate = 48; })},
        {R"({"type":"config","name":"   "})", true, d},
        {R"({"type":"config","name":""})", true, d},
    };
    for (const auto& c : cases) {
        auto changes = parse_config_message(c.text);
        ASSERT_EQ(changes.has_value(), c.is_config) << c.text;
        // A fresh default config each round: a non-config message must leave it equal to the
        // defaults.
        NdiConfig config;
        if (changes) {
            apply(*changes, config);
            EXPECT_EQ(changes->zero_frame_rate, c.zero_rate) << c.text;
        }
        EXPECT_EQ(config, c.after) << c.text;
    }
}

namespace {
// Builds a WebSocket frame header. The first byte defaults to 0x82, a final binary frame. Lengths
// under 126 fit in 7 bits, 126 is followed by a 16-bit big-endian length, and 127 by a 64-bit one.
// The masked form sets 0x80 and appends a 4-byte key. For example, 1001 unmasked gives 82 7E 03
// E9.
std::vector<std::uint8_t> ws_header(std::uint64_t length, bool masked = true, std::uint8_t first = 0x82) {
    std::vector<std::uint8_t> h{first};
    const std::uint8_t mask = masked ? 0x80 : 0;
    if (length < 126) {
        h.push_back(static_cast<std::uint8_t>(mask | length));
    } else if (length < 65536) {
        h.push_back(mask | 126);
        h.push_back(static_cast<std::uint8_t>(length >> 8));
        h.push_back(static_cast<std::uint8_t>(length));
    } else {
        h.push_back(mask | 127);
        for (int i = 7; i >= 0; --i) h.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    if (masked) h.insert(h.end(), {1, 2, 3, 4});
    return h;
}
} // namespace

TEST(FrameHeaderWatch, RefusesAFrameOverTheLimitWhereverTheBytesSplit) {
    // 16 MiB, which is 16777216 bytes.
    const std::uint64_t limit = 16u << 20;
    // A small frame, then a frame of exactly the limit (header only: the watch skips payload).
    std::vector<std::uint8_t> stream = ws_header(5);
    stream.insert(stream.end(), 5, 0xAA);
    auto at_limit = ws_header(limit);
    stream.insert(stream.end(), at_limit.begin(), at_limit.end());

    // The small frame is 11 bytes and the limit header 14 (1 + 1 + 8 + 4). Chunks of 1, 3, 7 and
    // 64 cut them at different points, so the watch must carry a partly read header from one feed
    // to the next.
    for (std::size_t chunk : {1u, 3u, 7u, 64u}) {
        FrameHeaderWatch watch(limit);
        bool ok = true;
        for (std::size_t i = 0; i < stream.size() && ok; i += chunk)
            ok = watch.feed(stream.data() + i, std::min(chunk, stream.size() - i)) == FrameHeaderWatch::Verdict::Fine;
        EXPECT_TRUE(ok) << "chunk " << chunk;
        // The announced payload passes, then a frame one byte over the limit is refused.
        std::vector<std::uint8_t> payload(1 << 20, 0);
        // Sixteen 1 MiB feeds cover exactly the announced payload, so the next byte begins a new
        // header.
        for (std::uint64_t left = limit; left > 0; left -= payload.size())
            ASSERT_EQ(watch.feed(payload.data(), payload.size()), FrameHeaderWatch::Verdict::Fine);
        auto over = ws_header(limit + 1);
        bool refused = false;
        for (std::size_t i = 0; i < over.size() && !refused; i += chunk)
            refused = watch.feed(over.data() + i, std::min(chunk, over.size() - i)) == FrameHeaderWatch::Verdict::FrameTooBig;
        EXPECT_TRUE(refused) << "chunk " << chunk;
    }
    // The 16-bit length form and an unmasked header are read too.
    FrameHeaderWatch small(1000);
    // Only the four bytes 82 7E 03 E9 are fed. The 16-bit length 1001 already exceeds 1000 there,
    // before any payload.
    EXPECT_EQ(small.feed(ws_header(1001, false).data(), 4), FrameHeaderWatch::Verdict::FrameTooBig);
}

// Opcodes in the cases: 0x81 is a final text frame, 0x01 text not final, 0x00 and 0x80
// continuations, 0x89 a ping and 0x02 binary. 600 + 300 + 101 = 1001 exceeds 1000, while the
// ping's 125 is left out of 600 + 400.
TEST(FrameHeaderWatch, CountsTheFragmentsOfATextMessageAgainstTheTextLimit) {
    using V = FrameHeaderWatch::Verdict;
    struct Frame {
        std::uint8_t first; // FIN bit and opcode
        std::uint64_t length;
    };
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        V last; // the verdict on the last frame; every earlier one is Fine
    };
    const std::uint64_t text_limit = 1000;
    const std::vector<Case> cases = {
        {"one text frame at the limit", {{0x81, 1000}}, V::Fine},
        {"one text frame over the limit", {{0x81, 1001}}, V::TextTooBig},
        {"fragments over the limit together", {{0x01, 600}, {0x00, 300}, {0x80, 101}}, V::TextTooBig},
        {"a ping between fragments does not count", {{0x01, 600}, {0x89, 125}, {0x80, 400}}, V::Fine},
        {"a finished text message starts the count anew", {{0x81, 900}, {0x81, 900}}, V::Fine},
        {"binary messages keep the frame limit only", {{0x02, 600}, {0x00, 600}, {0x80, 600}}, V::Fine},
    };
    for (const auto& c : cases) {
        // The 1 MiB frame limit is far above these lengths, so only the text limit can refuse.
        FrameHeaderWatch watch(1u << 20, text_limit);
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            auto bytes = ws_header(c.frames[i].length, true, c.frames[i].first);
            bytes.resize(bytes.size() + c.frames[i].length, 0x20);
            // Only the last frame of a case may get a verdict other than Fine.
            const V expected = i + 1 == c.frames.size() ? c.last : V::Fine;
            EXPECT_EQ(watch.feed(bytes.data(), bytes.size()), expected) << c.what << ", frame " << i;
        }
    }
}
