#pragma once
// Which window a capture run takes, from the list of windows front to back.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sivra::window_capture {

struct WindowEntry {
    unsigned long id = 0;
    std::optional<std::string> title; // a window may have none
};

enum class ChoiceRule { ByHint, ByProductWord, NotFound };

struct WindowChoice {
    ChoiceRule rule = ChoiceRule::NotFound;
    std::size_t index = 0;
};

// The first window whose title contains the hint; else the first whose title contains
// "Tavrilume" or "tavrilume"; else none. Case-sensitive substrings.
WindowChoice choose_window(const std::vector<WindowEntry>& windows, const std::optional<std::string>& hint);

} // namespace sivra::window_capture
