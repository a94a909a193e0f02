/*
 * Compares encode_osc_message output with hand-built bytes: the address NUL-terminated and padded
 * to a multiple of four, then the type tag string padded the same way, then any argument as four
 * big-endian bytes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "osc_bridge/osc_message.hpp"

namespace sivra::osc_bridge {
namespace {

// Joins the parts; they must be string_view literals, because a plain C string would end at its
// first NUL.
std::vector<std::uint8_t> bytes(std::initializer_list<std::string_view> parts) {
    std::vector<std::uint8_t> out;
    for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
using namespace std::string_view_literals;

TEST(OscMessage, EncodesByteForByte) {
    struct Case {
        const char* name;
        std::string address;
        OscArgument argument;
        std::vector<std::uint8_t> expected;
    };
    // Padding examples: "/abcd" is 5 bytes, 6 with its NUL, padded to 8; "/show/cue/index" is 15
    // bytes, so its NUL fills exactly 16.
    const std::vector<Case> cases = {
        {"strobe trigger: 28 bytes", "/triggers/strobe", std::int32_t{1},
         bytes({"/triggers/strobe\0\0\0\0"sv, ",i\0\0"sv, "\0\0\0\x01"sv})},
        {"float 0.5", "/live/1/speed", 0.5f, bytes({"/live/1/speed\0\0\0"sv, ",f\0\0"sv, "\x3f\0\0\0"sv})},
        {"float 0.3", "/live/1/speed", 0.3f, bytes({"/live/1/speed\0\0\0"sv, ",f\0\0"sv, "\x3e\x99\x99\x9a"sv})},
        {"negative integer", "/cue", std::int32_t{-2}, bytes({"/cue\0\0\0\0"sv, ",i\0\0"sv, "\xff\xff\xff\xfe"sv})},
        {"no argument", "/show/cue/index", std::monostate{}, bytes({"/show/cue/index\0"sv, ",\0\0\0"sv})},
        {"address of 5 bytes", "/abcd", std::monostate{}, bytes({"/abcd\0\0\0"sv, ",\0\0\0"sv})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_osc_message(c.address, c.argument), c.expected);
    }
    // "/triggers/strobe" is 16 bytes and still needs a NUL, so 20, plus 4 for ",i" and 4 for the
    // integer gives 28.
    EXPECT_EQ(encode_osc_message("/triggers/strobe", std::int32_t{1}).size(), 28u);
}

} // namespace
} // namespace sivra::osc_bridge
