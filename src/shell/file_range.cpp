/*
 * Reads a span of a file through a descriptor it owns. open() opens the file read-only and
 * close-on-exec, and read() fetches at most the remaining length with pread at a tracked offset,
 * so no shared file position moves. A move hands the descriptor over and leaves the source with -1
 * and nothing left, so its destructor closes nothing and its reads return 0.
 */
#include "shell/file_range.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace sivra::shell {

std::optional<FileRange> FileRange::open(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t length,
                                         std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // Offset and length are not checked against the file's size here; a shorter file shows up
    // later as an early end in read().
    return FileRange(fd, offset, length);
}

FileRange::FileRange(FileRange&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), offset_(other.offset_), left_(std::exchange(other.left_, 0)),
      error_(std::move(other.error_)) {}

FileRange& FileRange::operator=(FileRange&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        offset_ = other.offset_;
        left_ = std::exchange(other.left_, 0);
        error_ = std::move(other.error_);
    }
    return *this;
}

FileRange::~FileRange() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileRange::read(void* buffer, std::size_t max) {
    if (fd_ < 0 || left_ == 0 || max == 0) return 0;
    // For example, a range of length 10 read with max 4 yields 4, 4, 2 and then 0.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(max, left_));
    ssize_t got;
    do {
        got = ::pread(fd_, buffer, want, static_cast<off_t>(offset_));
    } while (got < 0 && errno == EINTR);
    // A result of 0 means the file ended before the range did.
    if (got <= 0) {
        if (got < 0) error_ = std::strerror(errno);
        left_ = 0; // truncated or unreadable: the range ends here
        return 0;
    }
    offset_ += static_cast<std::uint64_t>(got);
    left_ -= static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

} // namespace sivra::shell
