#include "audio_analyzer/audio_analyzer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include <fftw3.h>

#include "audio_analyzer/log_target.hpp"
#include "audio_analyzer/sums.hpp"
#include "platform/log.hpp"

namespace sivra::audio_analyzer {

namespace {
// FFTW's planner is not thread-safe, and two capture threads may make their analyzers at once.
std::mutex& planner_mutex() {
    static std::mutex m;
    return m;
}

// Written as a comparison so that loops over it vectorise; NaN compares false.
float finite_or_zero(float x) { return std::fabs(x) <= std::numeric_limits<float>::max() ? x : 0.0f; }
} // namespace

struct AudioAnalyzer::FftState {
    fftwf_complex* buffer = nullptr;
    fftwf_plan plan = nullptr;
};

AudioAnalyzer::AudioAnalyzer()
    : window_(kFftSize), mag_(kBins, 0.0f), power_(kBins, 0.0f), scratch_(kBins, 0.0f),
      prev_spectrum_high_(kBins, 0.0f) {
    fft_ = new FftState;
    {
        std::lock_guard lock(planner_mutex());
        fft_->buffer = fftwf_alloc_complex(kFftSize);
        fft_->plan = fftwf_plan_dft_1d(static_cast<int>(kFftSize), fft_->buffer, fft_->buffer, FFTW_FORWARD,
                                       FFTW_MEASURE);
    }
    std::fill_n(reinterpret_cast<float*>(fft_->buffer), 2 * kFftSize, 0.0f);
    const float step = 1.0f / static_cast<float>(kFftSize);
    for (std::size_t i = 0; i < kFftSize; ++i) {
        const float x = static_cast<float>(i) * step * (2.0f * std::numbers::pi_v<float>);
        window_[i] = 0.5f * (1.0f - std::cos(x));
    }
}

AudioAnalyzer::~AudioAnalyzer() {
    std::lock_guard lock(planner_mutex());
    fftwf_destroy_plan(fft_->plan);
    fftwf_free(fft_->buffer);
    delete fft_;
}

float AudioAnalyzer::band_power(std::size_t a, std::size_t b) const {
    return sum(power_.data() + a, b - a + 1) / static_cast<float>(b - a + 1);
}

void AudioAnalyzer::set_sensitivity(float value) {
    const float s = std::clamp(value, 0.0f, 5.0f);
    sensitivity_ = s;
    threshold_k_ = 1.0f - 0.7f * s / 5.0f;
    pll_gain_ = 0.08f + 0.12f * s / 5.0f;
    log::info(kLogTarget, "[BeatGrid] Sensitivity: {:.1f} → threshold_k: {:.2f}, pll_gain: {:.3f}", s, threshold_k_,
              pll_gain_);
}

namespace {
void smooth(float& v, float target) { v += (target - v) * (target > v ? 0.4f : 0.15f); }

// `bpm` times the power of two that brings it nearest to `reference`.
float nearest_octave(float bpm, float reference) {
    if (!(bpm > 0.0f) || !(reference > 0.0f)) return bpm;
    return bpm * std::exp2(std::round(std::log2(reference / bpm)));
}

// The power of two that brings `bpm` among the onset estimator's tempos, nearest to
// `reference` when more than one does.
float octave_into_range(float bpm, float reference) {
    float best = 1.0f;
    float best_distance = std::numeric_limits<float>::infinity();
    for (float factor = 0.125f; factor <= 8.0f; factor *= 2.0f) {
        const float folded = bpm * factor;
        if (folded < OnsetTempo::kMinBpm || folded > OnsetTempo::kMaxBpm) continue;
        const float distance = std::fabs(std::log2(folded / reference));
        if (distance < best_distance) {
            best_distance = distance;
            best = factor;
        }
    }
    return best;
}
} // namespace

AnalysisResult AudioAnalyzer::process_block(std::span<const float> samples, std::size_t new_samples) {
    const std::size_t n = samples.size();
    if (n < kFftSize) return AnalysisResult{};

    const float now = static_cast<float>(samples_seen_) / kSampleRate * 1000.0f;
    samples_seen_ += new_samples;
    const float dt = static_cast<float>(new_samples) / kSampleRate;

    // Spectrum of the newest 4096 samples.
    const float* __restrict last = samples.data() + (n - kFftSize);
    const float* __restrict win = window_.data();
    float* __restrict buf = reinterpret_cast<float*>(fft_->buffer);
    for (std::size_t i = 0; i < kFftSize; ++i) {
        buf[2 * i] = finite_or_zero(last[i]) * win[i];
        buf[2 * i + 1] = 0.0f;
    }
    fftwf_execute(fft_->plan);
    constexpr float inv_n = 1.0f / static_cast<float>(kFftSize);
    float* __restrict power = power_.data();
    float* __restrict mag = mag_.data();
    for (std::size_t k = 0; k < kBins; ++k) {
        const float re = buf[2 * k] * inv_n, im = buf[2 * k + 1] * inv_n;
        // Finite samples near the float limit overflow in the transform; a NaN bin would stay
        // in the smoothed levels and the histories for the rest of the run.
        const float p = re * re + im * im;
        power[k] = p <= std::numeric_limits<float>::max() ? p : 0.0f;
        mag[k] = std::sqrt(power[k]);
    }

    const float square_sum = sum_terms(n, [&samples](std::size_t i) {
        const float s = finite_or_zero(samples[i]);
        return s * s;
    });
    smooth(bass_, std::min(std::sqrt(band_power(1, 21)) * 240.0f, 1.0f));
    smooth(mid_, std::min(std::sqrt(band_power(21, 341)) * 800.0f, 1.0f));
    smooth(high_, std::min(std::sqrt(band_power(341, 1706)) * 2000.0f, 1.0f));
    smooth(energy_, std::min(std::sqrt(square_sum / static_cast<float>(n)) * 32.0f, 1.0f));

    AnalysisResult out;
    out.now_ms = now;
    out.kick = detect_kick(now, dt);
    out.kick_intensity = std::min(15.0f * kick_envelope_, 1.0f);
    out.click = detect_click(out.click_intensity);

    if (auto estimate = onset_tempo_.step(mag_, dt, now); estimate && estimate->confidence > 0.3f) {
        const float raw = estimate->bpm;
        // Two estimates in a row that agree are a tempo the onsets hold to, not a slip.
        const bool confirmed = std::fabs(raw - last_estimate_bpm_) < 0.02f * raw;
        last_estimate_bpm_ = raw;
        // The same pulse heard an octave away from the tempo in force: while kicks hold the
        // tempo the onsets only refine it, in the kicks' octave; otherwise a single estimate
        // does not flip the octave (a one-drop's beat and its eighths correlate nearly alike).
        const float same_pulse = nearest_octave(raw, bpm_);
        const bool octave_away = tempo_known_ && same_pulse != raw && std::fabs(same_pulse / bpm_ - 1.0f) < 0.03f;
        const float target = octave_away && (kick_lock_.locked() || !confirmed) ? same_pulse : raw;
        // A confirmed estimate well away from the tempo is a new tempo (a first estimate,
        // another track): taken at once rather than crept towards.
        const bool far = std::fabs(target - bpm_) > 0.04f * target;
        const float old_bpm = bpm_;
        const float new_bpm = confirmed && far ? target : 0.8f * bpm_ + 0.2f * target;
        tempo_known_ = true;
        beat_period_ms_ = 60000.0f / new_bpm;
        if (std::fabs(new_bpm - old_bpm) > 1.0f)
            log::info(kLogTarget, "[BeatGrid] BPM: {:.1f} -> {:.1f}, period: {:.0f}ms, confidence: {:.2f}, dt: {:.1f}ms, "
                                  "onset_len: {}",
                      old_bpm, new_bpm, beat_period_ms_, estimate->confidence, dt * 1000.0f,
                      onset_tempo_.history_size());
        bpm_ = new_bpm;
    }

    if (out.kick) {
        // The kick's own start, found to a few samples inside the window (the step's time when
        // no clear onset shows); the grid may not start after the step it is reported in.
        float kick_ms = now;
        if (const auto at = onset_locator_.locate(samples)) {
            const double kick_sample = static_cast<double>(samples_seen_) - static_cast<double>(n - *at);
            kick_ms = static_cast<float>(kick_sample / 48.0);
        }
        if (auto lock = kick_lock_.on_kick(kick_ms)) {
            // Kicks once a bar (a two-step break, a half-time groove) lock far below any beat:
            // such a lock keeps its timing but is taken in the octave the onsets hear, or the
            // first that lies among the tempos they look at.
            float octave = 1.0f;
            if (lock->bpm < OnsetTempo::kMinBpm || lock->bpm > OnsetTempo::kMaxBpm)
                octave = octave_into_range(lock->bpm, last_estimate_bpm_ > 0.0f ? last_estimate_bpm_ : 120.0f);
            beat_period_ms_ = lock->period_ms / octave;
            beat_origin_ms_ = std::min(kick_ms, now);
            bpm_ = lock->bpm * octave;
            tempo_known_ = true;
        }
    }
    kick_lock_.check_release(now);

    out.bass = bass_;
    out.mid = mid_;
    out.high = high_;
    out.energy = energy_;
    update_beat_grid(now, out);
    out.bpm = bpm_;
    return out;
}

bool AudioAnalyzer::detect_kick(float now, float dt) {
    const float k = std::sqrt(band_power(2, 9));
    const float ratio = k / (std::sqrt(band_power(9, 21)) + 0.0001f);
    const float a = 1.0f - std::exp(-94.24778f * dt);
    const float env = a * k + (1.0f - a) * kick_envelope_;
    const float rise = env - kick_envelope_;
    kick_envelope_ = env;
    kick_rise_mean_ = 0.995f * kick_rise_mean_ + 0.005f * std::max(rise, 0.0f);
    const float threshold = std::max(threshold_k_ * kick_rise_mean_, 0.0005f);
    if (!kick_armed_ && env < 0.6f * kick_rise_mean_) kick_armed_ = true;
    const bool kick = kick_armed_ && rise > 0.5f * prev_kick_rise_ && rise > 0.0f && rise > threshold &&
                      ratio > 1.4f * threshold_k_ && now - last_kick_ms_ > 140.0f;
    if (kick) {
        last_kick_ms_ = now;
        kick_armed_ = false;
    }
    prev_kick_rise_ = rise;
    return kick;
}

bool AudioAnalyzer::detect_click(float& intensity) {
    constexpr std::size_t lo = 512, hi = 1365;
    const float flux_sq =
        rise_energy(mag_.data() + lo, prev_spectrum_high_.data() + lo, scratch_.data(), hi - lo + 1);
    const float flux = std::sqrt(flux_sq);
    const float level_new = std::sqrt(band_power(lo, hi)) * 150.0f;
    click_level_ += (level_new - click_level_) * (level_new > click_level_ ? 0.7f : 0.25f);
    intensity = std::min(click_level_ / 100.0f, 1.0f);

    click_flux_history_.push(flux);
    std::copy(mag_.begin(), mag_.end(), prev_spectrum_high_.begin());
    const std::size_t count = click_flux_history_.size();
    if (count < 4) return false;

    float mean = 0.0f;
    for (std::size_t i = 0; i < count; ++i) mean += click_flux_history_[i];
    mean /= static_cast<float>(count);
    float variance = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        variance += (click_flux_history_[i] - mean) * (click_flux_history_[i] - mean);
    variance /= static_cast<float>(count);
    const float sigma = std::sqrt(variance);
    const float t = mean + sigma * (1.0f + std::min(80.0f * variance, 1.2f));

    if (click_hold_ > 0) {
        --click_hold_;
        return false;
    }
    const float previous = click_flux_history_[count - 2];
    const bool click = flux >= previous && flux > 0.003f && flux > t;
    if (click) click_hold_ = 3;
    return click;
}

void AudioAnalyzer::update_beat_grid(float now, AnalysisResult& out) {
    const float e = now - beat_origin_ms_;
    const bool positive = beat_period_ms_ > 0.0f;
    const float x = positive ? e / beat_period_ms_ : 0.0f;
    const std::int64_t index = positive ? static_cast<std::int64_t>(std::floor(x)) : 0;
    out.beat_tick = index != last_beat_index_ && last_beat_index_ >= 0;
    if (out.beat_tick) beat_time_ms_ = now;
    last_beat_index_ = index;
    out.beat_phase = positive ? x - std::trunc(x) : 0.0f;
    out.next_beat_time_ms = beat_origin_ms_ + beat_period_ms_ * static_cast<float>(index + 1);
    out.beat_time_ms = beat_time_ms_;
}

} // namespace sivra::audio_analyzer
