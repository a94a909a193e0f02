#pragma once

namespace sivra::audio_analyzer {

// The value of one analysis step. Levels are 0..1; times are analyzer milliseconds
// (audio samples analysed / 48000).
struct AnalysisResult {
    float bass = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float energy = 0.0f;
    float kick_intensity = 0.0f;
    float click_intensity = 0.0f;
    float beat_time_ms = 0.0f;
    float bpm = 0.0f;
    float next_beat_time_ms = 0.0f;
    float beat_phase = 0.0f;
    float now_ms = 0.0f;
    bool kick = false;
    bool click = false;
    bool beat_tick = false;
};

} // namespace sivra::audio_analyzer
