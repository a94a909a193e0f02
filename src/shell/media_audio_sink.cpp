#include "shell/media_audio_sink.hpp"

#include <cstdlib>
#include <string>

namespace sivra::shell {

void keep_media_off_sound_server() {
    // Above PRIMARY (256), so the automatic choice takes it before any real output.
    std::string ranks = "fakeaudiosink:1000";
    if (const char* own = std::getenv("GST_PLUGIN_FEATURE_RANK"); own && *own) ranks += std::string(",") + own;
    setenv("GST_PLUGIN_FEATURE_RANK", ranks.c_str(), 1);
}

} // namespace sivra::shell
