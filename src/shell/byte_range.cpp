/*
 * Turns a Range header into one inclusive byte span of a resource of `size` bytes, and falls back
 * to Whole for anything it does not understand. With size 1000: "bytes=-300" gives 700–999,
 * "bytes=500-" gives 500–999, "bytes=900-2000" is clamped to 900–999, "bytes=1000-" is
 * Unsatisfiable and "bytes=5-3" is Whole.
 */
#include "shell/byte_range.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

namespace sivra::shell {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A decimal position; one too large for 64 bits lies past the end of any file, so it reads
// as the largest value rather than as malformed (which would serve the whole file).
std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first non-digit, so a sign, trailing text or embedded space leaves
    // `end` short and reads as malformed. An overflow still consumes all the digits and so reaches
    // the next check.
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return UINT64_MAX;
    if (ec != std::errc{}) return std::nullopt;
    return v;
}

} // namespace

RangeRequest parse_range(std::string_view header, std::uint64_t size) {
    RangeRequest whole;
    header = trim(header);
    constexpr std::string_view unit = "bytes=";
    // The unit must be exactly "bytes=", lower case included.
    if (header.substr(0, unit.size()) != unit) return whole;
    const std::string_view set = trim(header.substr(unit.size()));
    if (set.find(',') != std::string_view::npos) return whole;
    const auto dash = set.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view a = trim(set.substr(0, dash));
    const std::string_view b = trim(set.substr(dash + 1));

    RangeRequest r;
    r.kind = RangeRequest::Kind::Part;
    if (a.empty()) {
        auto suffix = number(b);
        if (!suffix) return whole;
        // A zero suffix or an empty resource has no bytes to give.
        if (*suffix == 0 || size == 0) return {RangeRequest::Kind::Unsatisfiable, 0, 0};
        // A suffix longer than the resource serves all of it as a Part; for example, "bytes=-5000"
        // on 1000 bytes gives 0–999.
        r.first = *suffix >= size ? 0 : size - *suffix;
        r.last = size - 1;
        return r;
    }
    auto first = number(a);
    if (!first) return whole;
    if (b.empty()) {
        if (*first >= size) return {RangeRequest::Kind::Unsatisfiable, 0, 0};
        r.first = *first;
        r.last = size - 1;
        return r;
    }
    auto last = number(b);
    // An end before the start is treated as malformed, so the whole resource is served rather than
    // an Unsatisfiable answer.
    if (!last || *last < *first) return whole;
    if (*first >= size) return {RangeRequest::Kind::Unsatisfiable, 0, 0};
    r.first = *first;
    r.last = *last >= size ? size - 1 : *last;
    return r;
}

} // namespace sivra::shell
