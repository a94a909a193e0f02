/*
 * Keeps one process-wide State behind a mutex: install opens the log file once and only then
 * raises g_installed, and write reads that flag, formats the line outside the lock, then writes to
 * stdout, the file and any observer under it. Records above Info are dropped, and reset_for_tests
 * closes the file and clears the flag so install can run again.
 */
#include "platform/log.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace sivra::log {
namespace {

struct State {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool to_stdout = true;
    std::function<void(const std::string&)> observer;
};

State& state() {
    static State s;
    return s;
}
std::atomic<bool> g_installed{false};

// Values outside the enum fall through to "INFO".
const char* level_name(Level level) {
    switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    }
    return "INFO";
}

void append_escaped(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        // Bytes from 0x80 up pass unchanged, so UTF-8 text survives; only C0 controls and DEL are
        // escaped.
        if (c >= 0x20 && c != 0x7f) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // For example, ESC (0x1b) becomes the four characters \x1b, so no raw control byte reaches
        // the file.
        default: out += fmt::format("\\x{:02x}", c); break;
        }
    }
}

} // namespace

std::string format_line(std::int64_t unix_seconds, std::string_view target, Level level,
                        std::string_view message) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    // gmtime_r gives UTC, and tm_year counts from 1900 and tm_mon from 0, hence the offsets below.
    gmtime_r(&t, &tm);
    std::string line = fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] ", tm.tm_year + 1900,
                                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, target,
                                   level_name(level));
    append_escaped(line, message);
    return line;
}

std::filesystem::path default_folder(std::string_view bundle_identifier) {
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is ignored and HOME is used instead; the temporary folder is the
    // last fallback.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / std::string(bundle_identifier) / "logs";
}

std::optional<std::string> install(const Config& config) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (g_installed.load()) return std::string("a logger is already installed");
    std::error_code ec;
    std::filesystem::create_directories(config.folder, ec);
    if (ec) return fmt::format("cannot create log folder {}: {}", config.folder.string(), ec.message());
    const auto path = config.folder / config.file_name;
    // Keep one file: one that is already over the limit at start is replaced by an empty one.
    auto size = std::filesystem::file_size(path, ec);
    // With the default limit of 40000, a 40001-byte file is removed and the open below makes an
    // empty one.
    if (!ec && size > config.size_limit) std::filesystem::remove(path, ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return fmt::format("cannot open log file {}: {}", path.string(), std::strerror(errno));
    s.file = ::fdopen(fd, "a");
    if (!s.file) {
        ::close(fd);
        return fmt::format("cannot open log file {}: {}", path.string(), std::strerror(errno));
    }
    s.to_stdout = config.to_stdout;
    // The flag is set only after the file is open, so write never sees it true with no file.
    g_installed.store(true);
    return std::nullopt;
}

bool installed() { return g_installed.load(); }

void write(Level level, std::string_view target, std::string_view message) {
    // Debug (4) and Trace (5) are dropped before any formatting or locking.
    if (level > Level::Info || !g_installed.load(std::memory_order_acquire)) return;
    std::string line = format_line(static_cast<std::int64_t>(std::time(nullptr)), target, level, message);
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.file) return;
    line.push_back('\n');
    if (s.to_stdout) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    std::fwrite(line.data(), 1, line.size(), s.file);
    std::fflush(s.file);
    // The observer runs under the log mutex, so it must not call write itself.
    if (s.observer) {
        line.pop_back();
        s.observer(line);
    }
}

void set_observer(std::function<void(const std::string&)> observer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.observer = std::move(observer);
}

void reset_for_tests() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    g_installed.store(false);
}

} // namespace sivra::log
