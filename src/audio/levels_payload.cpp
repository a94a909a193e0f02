/*
 * Builds the `audio-levels` JSON text by hand. Each field is appended with a trailing comma, and
 * the last comma is turned into the closing brace.
 */
#include "audio/levels_payload.hpp"

#include <charconv>
#include <cmath>

namespace sivra::audio {

namespace {
// std::to_chars writes the shortest text that reads back to the same float, and 32 bytes is ample
// for any float. Appending only up to res.ptr means no terminator is needed.
void put(std::string& out, const char* key, float v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out += '"';
    out += key;
    out += "\":";
    // JSON has no NaN or infinity; extreme input drives the analysis there.
    if (std::isfinite(v))
        out.append(buf, res.ptr);
    else
        out += "null";
    out += ',';
}
void put(std::string& out, const char* key, bool v) {
    out += '"';
    out += key;
    out += "\":";
    out += v ? "true," : "false,";
}

// Returns the object still open and ending in a comma. For example, bass 0.5 starts it as
// {"bass":50, and the text goes on through click_intensity.
std::string levels(const audio_analyzer::AnalysisResult& r) {
    std::string out;
    out.reserve(320);
    out += '{';
    put(out, "bass", r.bass * 100.0f);
    put(out, "mid", r.mid * 100.0f);
    put(out, "high", r.high * 100.0f);
    put(out, "energy", r.energy * 100.0f);
    put(out, "kick", r.kick);
    put(out, "kick_intensity", r.kick_intensity);
    put(out, "click", r.click);
    put(out, "click_intensity", r.click_intensity);
    return out;
}

// Relies on `out` ending in a comma. levels always puts eight fields, so back() is never the
// opening brace.
std::string close(std::string out) {
    out.back() = '}';
    return out;
}
} // namespace

std::string audio_levels_json(const audio_analyzer::AnalysisResult& r) { return close(levels(r)); }

// The beat fields are appended to the open object before the single close.
std::string audio_levels_with_beat_json(const audio_analyzer::AnalysisResult& r) {
    std::string out = levels(r);
    put(out, "beat_tick", r.beat_tick);
    put(out, "beat_time_ms", r.beat_time_ms);
    put(out, "bpm", r.bpm);
    put(out, "next_beat_time_ms", r.next_beat_time_ms);
    put(out, "beat_phase", r.beat_phase);
    put(out, "now_ms", r.now_ms);
    return close(std::move(out));
}

} // namespace sivra::audio
