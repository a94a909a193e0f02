#pragma once
// A byte range of a file, read with ordinary reads. Unlike a mapping, a file that is cut
// short while it is read cannot kill the process: its range just ends early.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sivra::shell {

class FileRange {
public:
    // Opens `path` for `length` bytes from `offset`; nothing (and the reason) when it cannot.
    static std::optional<FileRange> open(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t length,
                                         std::string& error);
    FileRange(FileRange&& other) noexcept;
    FileRange& operator=(FileRange&& other) noexcept;
    FileRange(const FileRange&) = delete;
    FileRange& operator=(const FileRange&) = delete;
    ~FileRange();

    // Reads up to `max` bytes of what is left. 0 at the end of the range, when the file ended
    // early (it was truncated), or on a read error (error() then tells it).
    std::size_t read(void* buffer, std::size_t max);
    std::uint64_t left() const { return left_; }
    const std::string& error() const { return error_; }

private:
    FileRange(int fd, std::uint64_t offset, std::uint64_t length) : fd_(fd), offset_(offset), left_(length) {}
    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::uint64_t left_ = 0;
    std::string error_;
};

} // namespace sivra::shell
