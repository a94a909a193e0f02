/*
 * Finds the per-user font cache folder and registers the embedded emoji font with fontconfig's
 * current configuration, first writing the font to that cache through cached_file.
 */
#include "shell/emoji_font.hpp"

#include <variant>

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include "shell/cache_file.hpp"

namespace sivra::shell {

std::filesystem::path font_cache_folder(std::string_view bundle_identifier) {
    return std::filesystem::path(g_get_user_cache_dir()) / std::string(bundle_identifier) / "fonts";
}

std::optional<std::string> add_app_font(std::span<const char> font, const std::filesystem::path& cache_folder) {
    // An empty span means the build embedded no font; it is reported like any other failure.
    if (font.empty()) return "this build carries no emoji font";
    auto file = cached_file(cache_folder, "NotoColorEmoji", "ttf", font);
    if (auto* why = std::get_if<std::string>(&file)) return *why;
    const std::string path = std::get<std::filesystem::path>(file).string();
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return "fontconfig has no configuration";
    // FcConfigAppFontAddFile fails when fontconfig cannot load the cached file as a font.
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
        return "fontconfig cannot read " + path;
    return std::nullopt;
}

} // namespace sivra::shell
