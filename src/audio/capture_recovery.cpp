/*
 * Reports a lost audio capture and reconnects: recover_capture emits the lost event with source
 * and error, then waits out each backoff delay in 50 ms slices, checking the running flag before
 * every slice and before every reopen. The first reopen that returns no reason ends the loop and
 * emits the restored event; a stop returns false without it.
 */
#include "audio/capture_recovery.hpp"

#include <nlohmann/json.hpp>

#include "platform/log.hpp"

namespace sivra::audio {

namespace {
// A stop during a pause is seen within this long.
constexpr std::chrono::milliseconds kSlice{50};
} // namespace

// ordered_json keeps the keys in insertion order, so source comes before error in the text.
std::string capture_lost_json(const std::string& source, const std::string& error) {
    return nlohmann::ordered_json{{"source", source}, {"error", error}}.dump();
}

std::string capture_restored_json(const std::string& source) {
    return nlohmann::ordered_json{{"source", source}}.dump();
}

bool recover_capture(const Recovery& r, const std::string& error) {
    r.app->emit_all(kCaptureLostEvent, capture_lost_json(r.source, error));
    log::info(r.log_target, "{} Capture lost; reconnecting to the sound server...", r.log_prefix);
    Backoff backoff;
    std::string last_reason;
    for (;;) {
        // The last slice is the remainder: a delay of 120 ms sleeps 50, 50, then 20 ms.
        for (auto left = backoff.next(); left.count() > 0; left -= kSlice) {
            if (!r.flag.is_current(r.token)) return false;
            r.sleep(std::min(left, kSlice));
        }
        if (!r.flag.is_current(r.token)) return false;
        const auto reason = r.reopen();
        if (!reason) break;
        // Each distinct reason once: a server that stays away must not fill the log.
        if (*reason != last_reason) log::info(r.log_target, "{} Capture not back yet: {}", r.log_prefix, *reason);
        last_reason = *reason;
    }
    log::info(r.log_target, "{} Capture reconnected", r.log_prefix);
    r.app->emit_all(kCaptureRestoredEvent, capture_restored_json(r.source));
    return true;
}

} // namespace sivra::audio
