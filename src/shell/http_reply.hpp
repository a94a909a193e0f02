#pragma once
// What the URL-scheme handlers answer, independent of the web view: status, type, headers
// and either an in-memory body or a whole file to stream.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sivra::shell {

struct HttpReply {
    int status = 200;
    std::string content_type = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::filesystem::path file; // when set, the body is file_length bytes of this file from file_offset
    std::uint64_t file_offset = 0;
    std::uint64_t file_length = 0;

    const std::string* header(std::string_view name) const;
};

std::string_view reason_phrase(int status);

HttpReply text_reply(int status, std::string text);

// Answers a range request on a body held in memory: 200 with the whole body, 206 with the
// requested part, or 416.
HttpReply ranged_reply(std::string data, std::string_view content_type, std::string_view range_header);

// Decodes %XX escapes; false on a malformed escape or an encoded NUL.
bool percent_decode(std::string_view in, std::string& out);

} // namespace sivra::shell
