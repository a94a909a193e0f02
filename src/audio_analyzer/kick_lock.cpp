/*
 * Locks a tempo from kicks alone: each kick time joins a history, and the gaps between neighbours
 * that fall between 150 and 2000 ms are sorted. When at least three such gaps remain and their
 * standard deviation is under 30 ms, their median becomes the period. Every qualifying kick
 * returns a lock, and the lock lapses after 3 s without a kick.
 */
#include "audio_analyzer/kick_lock.hpp"

#include <algorithm>
#include <cmath>

#include "audio_analyzer/log_target.hpp"
#include "platform/log.hpp"

namespace sivra::audio_analyzer {

std::optional<KickLock::Lock> KickLock::on_kick(float time_ms) {
    times_.push(time_ms);
    if (times_.size() < 4) return std::nullopt;

    std::size_t count = 0;
    for (std::size_t i = 1; i < times_.size(); ++i) {
        const float d = times_[i] - times_[i - 1];
        if (d > 150.0f && d < 2000.0f) intervals_[count++] = d;
    }
    if (count < 3) return std::nullopt;

    std::sort(intervals_.begin(), intervals_.begin() + static_cast<std::ptrdiff_t>(count));
    // E.g. gaps of 480, 500 and 510 ms give a median of 500 ms, which is 120 bpm, with a deviation
    // of about 12.5 ms.
    const float median = intervals_[count / 2];
    float mean = 0.0f;
    for (std::size_t i = 0; i < count; ++i) mean += intervals_[i];
    mean /= static_cast<float>(count);
    float variance = 0.0f;
    for (std::size_t i = 0; i < count; ++i) variance += (intervals_[i] - mean) * (intervals_[i] - mean);
    const float deviation = std::sqrt(variance / static_cast<float>(count));
    // Written negated so that a NaN deviation also refuses the lock.
    if (!(deviation < 30.0f)) return std::nullopt;

    locked_ = true;
    const Lock lock{median, 60000.0f / median, deviation};
    log::info(kLogTarget, "[KickLock] Locked! period={:.0f}ms, bpm={:.1f}, std={:.1f}ms", lock.period_ms, lock.bpm,
              lock.deviation_ms);
    return lock;
}

bool KickLock::check_release(float now_ms) {
    if (!locked_ || times_.empty() || !(now_ms - times_.newest() > 3000.0f)) return false;
    locked_ = false;
    log::info(kLogTarget, "[KickLock] Released - no kicks for 3s");
    return true;
}

} // namespace sivra::audio_analyzer
