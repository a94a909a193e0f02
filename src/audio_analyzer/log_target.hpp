/*
 * Names the log target that the analyzer's log lines are written under.
 */
#pragma once

namespace sivra::audio_analyzer {
inline constexpr const char* kLogTarget = "tavrilume_sivra::audio_analyzer";
} // namespace sivra::audio_analyzer
