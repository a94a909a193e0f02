#pragma once
// Choosing the channel count and sample format to open an input with, from the default
// configuration of the device and the ranges it supports.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sivra::audio {

enum class SampleFormat { I16, F32 };

struct ConfigRange {
    std::uint16_t channels;
    SampleFormat format;
    std::uint32_t min_rate;
    std::uint32_t max_rate;
};

struct StreamConfig {
    std::uint16_t channels;
    std::uint32_t sample_rate;
    SampleFormat format;
};

const char* format_name(SampleFormat f);

std::uint32_t choose_sample_rate(std::uint32_t min, std::uint32_t max, std::optional<std::uint32_t> preferred);

// First match wins: stereo float, then any stereo, then mono, then the first range. Logs the
// pass that matched.
std::optional<StreamConfig> find_best_config(std::span<const ConfigRange> ranges,
                                             std::optional<std::uint32_t> preferred);

// The whole choice: the default configuration when it has at most two channels, else the best
// of the ranges (falling back to the default). Without a default configuration the best range;
// none at all gives nullopt. Logs as it goes.
std::optional<StreamConfig> choose_config(const std::optional<StreamConfig>& default_config,
                                          std::string_view default_failure, std::span<const ConfigRange> ranges);

} // namespace sivra::audio
