/*
 * Picks the channel count, sample rate and format to open an input with. choose_config prefers the
 * device's default, find_best_config scans the supported ranges in passes of falling preference,
 * and choose_sample_rate fixes each range's rate. Every pick is logged under one target.
 */
#include "audio/stream_config.hpp"

#include "platform/log.hpp"

namespace sivra::audio {

namespace {
constexpr const char* kTarget = "tavrilume_sivra::audio";

// Prints an optional rate as Some(n) or None, for the log.
std::string render(std::optional<std::uint32_t> rate) {
    return rate ? fmt::format("Some({})", *rate) : std::string("None");
}

// Keeps the range's channels and format, with a rate picked inside its bounds.
StreamConfig from_range(const ConfigRange& r, std::optional<std::uint32_t> preferred) {
    return {r.channels, choose_sample_rate(r.min_rate, r.max_rate, preferred), r.format};
}
} // namespace

const char* format_name(SampleFormat f) { return f == SampleFormat::F32 ? "F32" : "I16"; }

// The preferred rate when it lies in range, then 48000, then 44100, else the top of the range;
// e.g. 8000..22050 with no preference gives 22050.
std::uint32_t choose_sample_rate(std::uint32_t min, std::uint32_t max, std::optional<std::uint32_t> preferred) {
    if (preferred && min <= *preferred && *preferred <= max) return *preferred;
    if (min <= 48000 && 48000 <= max) return 48000;
    if (min <= 44100 && 44100 <= max) return 44100;
    return max;
}

std::optional<StreamConfig> find_best_config(std::span<const ConfigRange> ranges,
                                             std::optional<std::uint32_t> preferred) {
    log::info(kTarget, "Device has {} supported config ranges, preferred rate: {}", ranges.size(), render(preferred));
    for (const auto& r : ranges) {
        if (r.channels == 2 && r.format == SampleFormat::F32) {
            auto c = from_range(r, preferred);
            log::info(kTarget, "Found stereo F32 config at {}Hz", c.sample_rate);
            return c;
        }
    }
    for (const auto& r : ranges) {
        if (r.channels == 2) {
            auto c = from_range(r, preferred);
            log::info(kTarget, "Found stereo config with format {} at {}Hz", format_name(c.format), c.sample_rate);
            return c;
        }
    }
    for (const auto& r : ranges) {
        if (r.channels == 1) {
            auto c = from_range(r, preferred);
            log::info(kTarget, "Found mono config with format {} at {}Hz", format_name(c.format), c.sample_rate);
            return c;
        }
    }
    // With no range of one or two channels the first range is taken as it is; an empty list gives
    // nullopt.
    if (ranges.empty()) return std::nullopt;
    auto c = from_range(ranges.front(), preferred);
    log::info(kTarget, "Using first available config: {} channels, {} at {}Hz", c.channels, format_name(c.format),
              c.sample_rate);
    return c;
}

std::optional<StreamConfig> choose_config(const std::optional<StreamConfig>& default_config,
                                          std::string_view default_failure, std::span<const ConfigRange> ranges) {
    if (default_config) {
        if (default_config->channels <= 2) return default_config;
        log::info(kTarget, "Default config has {} channels, looking for stereo config...", default_config->channels);
        // The default's rate is passed as the preferred one, so a stereo range that covers it
        // keeps that rate.
        if (auto best = find_best_config(ranges, default_config->sample_rate)) return best;
        return default_config;
    }
    log::warn(kTarget, "Default config failed: {}, trying to find any supported config", default_failure);
    return find_best_config(ranges, std::nullopt);
}

} // namespace sivra::audio
