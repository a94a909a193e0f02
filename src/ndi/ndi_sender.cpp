#include "ndi/ndi_sender.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "main/process_state.hpp"
#include "ndi/ndi_runtime.hpp"
#include "ndi/ndi_state.hpp"
#include "platform/guarded_slot.hpp"
#include "platform/log.hpp"

namespace sivra::ndi {
namespace {
struct Sender {
    const runtime::Api* api;
    runtime::SendInstance instance;
};

GuardedSlot<std::optional<Sender>>& sender_slot() {
    static GuardedSlot<std::optional<Sender>> slot;
    return slot;
}

bool runtime_initialized = false; // guarded by the sender slot's lock
std::atomic<bool> runtime_refused{false};
// Set once when the sender is made and never freed, like the sender itself; read without the
// sender's lock so a status never waits for a send in progress.
std::atomic<const std::string*> created_name{nullptr};

bool blank(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Either the sender exists afterwards, or the text says why not.
std::optional<std::string> create(std::optional<Sender>& slot, const std::string& name) {
    auto loaded = runtime::load();
    if (auto* why = std::get_if<std::string>(&loaded)) return "Failed to initialize NDI: " + *why;
    const runtime::Api* api = std::get<const runtime::Api*>(loaded);
    if (!runtime_initialized) {
        if (!api->initialize()) {
            runtime_refused.store(true, std::memory_order_relaxed);
            return std::string("Failed to initialize NDI: the runtime refused to start");
        }
        runtime_initialized = true;
    }
    if (blank(name)) return std::string("Failed to create NDI sender: the source name is empty");
    const std::string copy = name;
    const runtime::SendCreateSettings settings{copy.c_str(), nullptr, true, false};
    runtime::SendInstance instance = api->send_create(&settings);
    if (!instance) return std::string("Failed to create NDI sender: the runtime gave no send instance");
    slot = Sender{api, instance};
    created_name.store(new std::string(copy), std::memory_order_release);
    return std::nullopt;
}

void send_frame(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                std::uint32_t fourcc, std::uint64_t bytes_per_pixel, const char* what) {
    sender_slot().with([&](std::optional<Sender>& slot) {
        if (!slot) return;
        const std::uint64_t stride = std::uint64_t{width} * bytes_per_pixel;
        const std::uint64_t size = stride * height; // at most 2^32 * 4 * 2^32: fits in 64 bits
        constexpr auto int_max = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
        if (width > int_max || height > int_max || stride > int_max || fps > int_max ||
            size > std::numeric_limits<std::size_t>::max()) {
            log::error(kLogTarget, "[NDI] Failed to create {}: a {}x{} frame is larger than the NDI runtime accepts",
                       what, width, height);
            return;
        }
        // The frame holds exactly stride x height bytes: a short input is padded with zeros and
        // a long one is cut. A full-length input is handed over in place.
        std::vector<std::uint8_t> padded;
        const std::uint8_t* data = pixels.data();
        if (pixels.size() < size) {
            padded.assign(static_cast<std::size_t>(size), 0);
            if (!pixels.empty()) std::memcpy(padded.data(), pixels.data(), pixels.size());
            data = padded.data();
        }
        runtime::VideoFrameV2 frame{};
        frame.xres = static_cast<int>(width);
        frame.yres = static_cast<int>(height);
        frame.FourCC = fourcc;
        frame.frame_rate_N = static_cast<int>(fps);
        frame.frame_rate_D = 1;
        frame.picture_aspect_ratio = 16.0f / 9.0f;
        frame.frame_format_type = runtime::kFrameFormatProgressive;
        frame.timecode = 0;
        frame.p_data = const_cast<std::uint8_t*>(data); // the runtime only reads it
        frame.line_stride_in_bytes = static_cast<int>(stride);
        frame.p_metadata = nullptr;
        frame.timestamp = 0;
        slot->api->send_send_video_v2(slot->instance, &frame);
    });
}
} // namespace

bool init_sender(const std::string& name) {
    bool ready = false;
    std::optional<std::string> failure;
    const bool locked = sender_slot().with([&](std::optional<Sender>& slot) {
        if (slot) {
            log::info(kLogTarget, "[NDI] Sender already initialized");
            ready = true;
            return;
        }
        failure = create(slot, name);
        ready = !failure;
        if (ready) log::info(kLogTarget, "[NDI] Sender '{}' created successfully", name);
    });
    if (!locked) {
        log::error(kLogTarget, "[NDI] Failed to lock sender: {}", kPoisonedLock);
        return false;
    }
    if (failure) log::error(kLogTarget, "[NDI] Failed to create sender: {}", *failure);
    // A reused sender marks the output active again, so a restarted server reports it and
    // the capture loop stops asking for it on every frame.
    if (ready) NDI_ACTIVE.store(true);
    return ready;
}

std::optional<std::string> sender_name() {
    const std::string* name = created_name.load(std::memory_order_acquire);
    if (!name) return std::nullopt;
    return *name;
}

bool runtime_available() {
    return std::holds_alternative<const runtime::Api*>(runtime::load()) &&
           !runtime_refused.load(std::memory_order_relaxed);
}

void send_video_frame(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                      std::uint32_t fps) {
    send_frame(pixels, width, height, fps, runtime::kFourCcBgra, 4, "video frame");
}

void send_uyvy_frame(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                     std::uint32_t fps) {
    send_frame(pixels, width, height, fps, runtime::kFourCcUyvy, 2, "UYVY video frame");
}

} // namespace sivra::ndi
