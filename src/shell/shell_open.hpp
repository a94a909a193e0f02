#pragma once
// The shell's `open`: a page may ask the desktop to open an address that matches the
// context's open pattern. The opener is started with an argument list, never through a
// shell, so nothing in the address is ever interpreted.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sivra::shell {

// Longest address checked against the pattern: the standard library's matcher recurses once
// per character, and some 30,000 characters overflow the UI thread's stack. 8 KiB is also
// the usual limit of web servers for a request line.
inline constexpr std::size_t kMaxOpenAddress = 8192;

// True when `address` matches `pattern` (ECMAScript regular expression) as a whole; a longer
// address than kMaxOpenAddress never does.
bool open_allowed(const std::string& pattern, const std::string& address);

// Finds an executable by name on a PATH-style list of folders.
std::optional<std::string> find_program(const std::string& name, const std::string& path_list);

struct OpenPlan {
    std::vector<std::string> argv; // empty when `error` is set
    std::string error;
};

// The command that opens `address`: the desktop's opener for links, or the settings
// application that stands in for a System Settings pane.
OpenPlan plan_open(const std::string& address, const std::function<std::optional<std::string>(const std::string&)>& find);

// Starts argv[0] with the arguments, detached from our signals, and reaps it when it ends.
// Returns the error text when it cannot be started.
std::optional<std::string> launch_detached(const std::vector<std::string>& argv);

// The whole operation: pattern check, plan, launch. Returns the error text, if any.
std::optional<std::string> shell_open(const std::string& pattern, const std::string& address);

} // namespace sivra::shell
