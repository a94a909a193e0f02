#pragma once
// Process-wide log. Lines look like
//   [2025-03-01][21:07:45][tavrilume_sivra::audio][INFO] message
// and go to standard output and to one log file. Nothing is written before install():
// records emitted earlier are dropped. Thread-safe; never call from the audio callback.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace sivra::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Config {
    std::filesystem::path folder;      // created with its parents when missing
    std::string file_name;             // e.g. "SIVRA by Tavrilume.log"
    std::uintmax_t size_limit = 40000; // checked once, at install
    bool to_stdout = true;
};

// Installs the log. Returns an error text when the folder or file cannot be made,
// or when a log is already installed.
std::optional<std::string> install(const Config& config);
bool installed();

// The per-application log folder: $XDG_DATA_HOME/<bundle id>/logs (default ~/.local/share/...).
std::filesystem::path default_folder(std::string_view bundle_identifier);

void write(Level level, std::string_view target, std::string_view message);

// Formats one line without the trailing newline. Control characters in the message are
// escaped so that outside text cannot forge log lines.
std::string format_line(std::int64_t unix_seconds, std::string_view target, Level level,
                        std::string_view message);

// Tests may observe every written line (without newline). Pass nullptr to remove.
void set_observer(std::function<void(const std::string&)> observer);
// Tests only: forget the installed log so another install can run in the same process.
void reset_for_tests();

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    write(Level::Error, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    write(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    write(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    // The maximum level is Info: debug records are dropped without formatting.
    (void)target, (void)f, ((void)a, ...);
}

} // namespace sivra::log
