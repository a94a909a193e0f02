#pragma once
// Tempo from the spacing of kicks: once the newest kicks come at steady intervals the beat
// period is locked to their median interval; three seconds without a kick release the lock.
#include <array>
#include <optional>

#include "audio_analyzer/bounded_history.hpp"

namespace sivra::audio_analyzer {

class KickLock {
public:
    struct Lock {
        float period_ms;
        float bpm;
        float deviation_ms;
    };

    // Records a kick at `time_ms` (analyzer time). Returns the lock this kick makes, if its
    // intervals are steady enough; every such kick locks again.
    std::optional<Lock> on_kick(float time_ms);

    // Releases the lock when the newest kick is more than 3000 ms older than `now_ms`.
    // Returns true in the step that releases it.
    bool check_release(float now_ms);

    bool locked() const { return locked_; }

private:
    static constexpr std::size_t kKeptKicks = 16;
    BoundedHistory times_{kKeptKicks};
    std::array<float, kKeptKicks - 1> intervals_{};
    bool locked_ = false;
};

} // namespace sivra::audio_analyzer
