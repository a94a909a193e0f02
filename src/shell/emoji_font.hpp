#pragma once
// Colour emoji in the text that GTK draws itself. The open menu of a drop-down in the web view is
// a GTK window of this process, laid out by Pango with fontconfig's fonts: the page's web fonts
// never reach it, and many systems have no colour emoji font. The executable carries one (colour
// bitmaps, which cairo draws; the outline-only colour formats the page uses are drawn blank
// here), and it is given to fontconfig as an application font before GTK first lays out text.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sivra::shell {

// The font file built into the executable (TrueType with colour bitmaps); empty when the build
// had none.
std::span<const char> embedded_emoji_font();

// $XDG_CACHE_HOME/<bundle id>/fonts (default ~/.cache/...).
std::filesystem::path font_cache_folder(std::string_view bundle_identifier);

// Writes `font` into `cache_folder` when it is not there yet and adds it to fontconfig's current
// configuration. Returns what went wrong, or nothing; nothing is changed for the caller then
// but the missing glyphs.
std::optional<std::string> add_app_font(std::span<const char> font, const std::filesystem::path& cache_folder);

} // namespace sivra::shell
