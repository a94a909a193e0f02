#pragma once
// The JSON payloads of the `audio-levels` event, keys in their fixed order; every number is
// the shortest decimal that reads back as the same 32-bit float.
#include <string>

#include "audio_analyzer/analysis_result.hpp"

namespace sivra::audio {

// Device input: the four levels (times 100), kick and click.
std::string audio_levels_json(const audio_analyzer::AnalysisResult& r);
// System output: the same keys followed by the beat grid.
std::string audio_levels_with_beat_json(const audio_analyzer::AnalysisResult& r);

} // namespace sivra::audio
