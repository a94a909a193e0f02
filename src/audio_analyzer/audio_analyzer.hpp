#pragma once
// The analysis engine: one step turns the newest 4096 mono samples (48000 Hz assumed) into
// band levels, energy, kick and click onsets, a tempo and a beat grid. Single-threaded: one
// analyzer belongs to the thread that made it. After the first few seconds a step allocates
// nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio_analyzer/analysis_result.hpp"
#include "audio_analyzer/bounded_history.hpp"
#include "audio_analyzer/kick_lock.hpp"
#include "audio_analyzer/onset_locator.hpp"
#include "audio_analyzer/onset_tempo.hpp"

namespace sivra::audio_analyzer {

class AudioAnalyzer {
public:
    static constexpr std::size_t kFftSize = 4096;
    static constexpr std::size_t kBins = kFftSize / 2;
    static constexpr float kSampleRate = 48000.0f;

    AudioAnalyzer();
    ~AudioAnalyzer();
    AudioAnalyzer(const AudioAnalyzer&) = delete;
    AudioAnalyzer& operator=(const AudioAnalyzer&) = delete;

    // One step over `samples` (oldest first), of which the last `new_samples` arrived since
    // the previous step: the clock advances by those only, so analyzer time is audio time.
    // Fewer than 4096 samples give an all-zero result and leave everything unchanged.
    AnalysisResult process_block(std::span<const float> samples, std::size_t new_samples);

    // Maps a beat sensitivity (clamped to 0..5) onto the kick threshold factor.
    void set_sensitivity(float value);

    float threshold_k() const { return threshold_k_; }
    float sensitivity() const { return sensitivity_; }
    bool kick_locked() const { return kick_lock_.locked(); }

private:
    float band_power(std::size_t a, std::size_t b) const;
    bool detect_kick(float now, float dt);
    bool detect_click(float& intensity);
    void update_beat_grid(float now, AnalysisResult& out);

    struct FftState;
    FftState* fft_ = nullptr;
    std::vector<float> window_;
    std::vector<float> mag_;
    std::vector<float> power_; // mag_ squared
    std::vector<float> scratch_;
    std::vector<float> prev_spectrum_high_;
    BoundedHistory click_flux_history_{16};
    KickLock kick_lock_;
    OnsetTempo onset_tempo_;
    OnsetLocator onset_locator_;

    std::uint64_t samples_seen_ = 0;
    std::int64_t last_beat_index_ = -1;
    float bass_ = 0, mid_ = 0, high_ = 0, energy_ = 0;
    float kick_envelope_ = 0;
    float prev_kick_rise_ = 0;
    float kick_rise_mean_ = 0.01f;
    float last_kick_ms_ = -1000.0f;
    float click_level_ = 0;
    std::uint32_t click_hold_ = 0;
    float bpm_ = 120.0f;
    float last_estimate_bpm_ = 0.0f; // the onsets' latest confident tempo, 0 before the first
    bool tempo_known_ = false;       // the tempo has come from the music, not the start value
    float beat_origin_ms_ = 0;
    float beat_period_ms_ = 500.0f;
    float beat_time_ms_ = 0;
    float sensitivity_ = 3.0f;
    float threshold_k_ = 0.58f;
    float pll_gain_ = 0.152f;
    bool kick_armed_ = true;
};

} // namespace sivra::audio_analyzer
