/*
 * Formats a nanosecond duration for log lines, in seconds from one second up and in milliseconds
 * below.
 */
#include "osc_bridge/duration_text.hpp"

#include <fmt/format.h>

namespace sivra::osc_bridge {
namespace {

// whole.fraction with `digits` fraction digits, trailing zeros dropped.
std::string decimal(std::uint64_t whole, std::uint64_t fraction, int digits) {
    std::string text = std::to_string(whole);
    if (fraction == 0) return text;
    // Zero-padding keeps leading fraction zeros. Example: 2016514000 ns gives whole 2 and fraction
    // 16514000, padded to "016514000", trimmed to "016514".
    std::string frac = fmt::format("{:0{}}", fraction, digits);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return text + "." + frac;
}

} // namespace

std::string duration_text(std::chrono::nanoseconds d) {
    // A negative duration is clamped to zero and prints as "0ms".
    const std::uint64_t ns = d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count());
    if (ns >= 1'000'000'000) return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 9) + "s";
    return decimal(ns / 1'000'000, ns % 1'000'000, 6) + "ms";
}

} // namespace sivra::osc_bridge
