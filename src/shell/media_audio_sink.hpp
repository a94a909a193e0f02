#pragma once
// Keeps the web view's media off the sound server. WebKit gives every media element, muted and
// without an audio track included, an audio output ("autoaudiosink") that it opens on the web
// process's main thread; that open waits on the sound server without a deadline, so a stalled
// server stalled the page: no start screen, no picture, no answer. The pages play no sound
// (every video is muted, the clips have no audio track, the capture is the core's), so the media
// get GStreamer's fake audio sink: it is ranked above every real one for this process and the web
// processes it starts, which read the rank from the environment.
namespace sivra::shell {

// Call first in main, before any thread or web process starts. A rank the user set in
// GST_PLUGIN_FEATURE_RANK is kept and wins (it comes after ours).
void keep_media_off_sound_server();

} // namespace sivra::shell
