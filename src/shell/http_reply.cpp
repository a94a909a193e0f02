/*
 * Helpers that build and inspect HttpReply values for the scheme handlers: a header lookup, status
 * phrases, plain-text replies, ranged replies over an in-memory body, and decoding of %XX escapes.
 */
#include "shell/http_reply.hpp"

#include <fmt/format.h>

#include "shell/byte_range.hpp"

namespace sivra::shell {

// A linear scan with exact, case-sensitive comparison that returns the first match's value, or
// null when the header is absent.
const std::string* HttpReply::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return &v;
    return nullptr;
}

// Any status without its own case, 500 included, gets "Internal Server Error".
std::string_view reason_phrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Internal Server Error";
    }
}

HttpReply text_reply(int status, std::string text) {
    HttpReply r;
    r.status = status;
    r.content_type = "text/plain";
    r.body = std::move(text);
    return r;
}

// parse_range picks the case from the header and the body size. E.g. a Part with first 0 and last
// 99 on 1000 bytes gives 206, Content-Range "bytes 0-99/1000" and the body data.substr(first,
// length()). A 416 carries no body.
HttpReply ranged_reply(std::string data, std::string_view content_type, std::string_view range_header) {
    HttpReply r;
    r.content_type = std::string(content_type);
    r.headers.emplace_back("Accept-Ranges", "bytes");
    const std::uint64_t size = data.size();
    const RangeRequest range = parse_range(range_header, size);
    switch (range.kind) {
    case RangeRequest::Kind::Whole:
        r.body = std::move(data);
        break;
    case RangeRequest::Kind::Unsatisfiable:
        r.status = 416;
        r.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
        break;
    case RangeRequest::Kind::Part: {
        r.status = 206;
        r.body = data.substr(range.first, range.length());
        r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, size));
        break;
    }
    }
    return r;
}

bool percent_decode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // A '%' needs two more characters, so e.g. a trailing "%4" fails here.
        if (i + 2 >= in.size()) return false;
        const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        // E.g. "%41" gives 4*16+1 = 65, which is 'A'.
        const char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return false;
        out += c;
        i += 2;
    }
    return true;
}

} // namespace sivra::shell
