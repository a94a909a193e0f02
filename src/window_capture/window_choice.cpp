/*
 * Picks the capture window by scanning titled windows in list order, first for the hint and then
 * for the product word.
 */
#include "window_capture/window_choice.hpp"

namespace sivra::window_capture {

WindowChoice choose_window(const std::vector<WindowEntry>& windows, const std::optional<std::string>& hint) {
    auto first = [&](auto&& matches) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (windows[i].title && matches(*windows[i].title)) return i;
        return std::nullopt;
    };
    // An empty hint matches the first titled window, since every string contains the empty string.
    if (hint) {
        if (auto i = first([&](const std::string& t) { return t.find(*hint) != std::string::npos; }))
            return {ChoiceRule::ByHint, *i};
    }
    if (auto i = first([](const std::string& t) {
            return t.find("Tavrilume") != std::string::npos || t.find("tavrilume") != std::string::npos;
        }))
        return {ChoiceRule::ByProductWord, *i};
    return {};
}

} // namespace sivra::window_capture
