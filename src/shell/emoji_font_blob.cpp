// The emoji font's bytes, pulled in by the assembler (the build converts the npm package's font to
// TrueType, the form Pango's shaper reads).
#include "shell/emoji_font.hpp"

#ifdef SIVRA_EMOJI_FONT_FILE
extern "C" {
extern const char sivra_emoji_font[];
extern const char sivra_emoji_font_end[];
}
__asm__(".section .rodata\n.balign 16\n.hidden sivra_emoji_font\nsivra_emoji_font:\n.incbin \"" SIVRA_EMOJI_FONT_FILE
        "\"\n.hidden sivra_emoji_font_end\nsivra_emoji_font_end:\n.previous\n");
#endif

namespace sivra::shell {

std::span<const char> embedded_emoji_font() {
#ifdef SIVRA_EMOJI_FONT_FILE
    return {sivra_emoji_font, sivra_emoji_font_end};
#else
    return {};
#endif
}

} // namespace sivra::shell
