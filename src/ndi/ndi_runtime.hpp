#pragma once
// The NDI runtime, loaded at run time. Only what the sender uses is declared here, written
// from the runtime's published field descriptions: two records and four entry points.
#include <cstdint>
#include <string>
#include <variant>

namespace sivra::ndi::runtime {

// Settings of a new send instance. Field order and types are the runtime's ABI.
struct SendCreateSettings {
    const char* p_ndi_name;  // source name
    const char* p_groups;    // null: no groups
    bool clock_video;        // pace video sends to the frame rate
    bool clock_audio;
};

// One video frame handed to a send instance. Field order and types are the runtime's ABI.
struct VideoFrameV2 {
    int xres;
    int yres;
    std::uint32_t FourCC;
    int frame_rate_N;
    int frame_rate_D;
    float picture_aspect_ratio;
    int frame_format_type;
    std::int64_t timecode;
    std::uint8_t* p_data;
    int line_stride_in_bytes;
    const char* p_metadata;
    std::int64_t timestamp;
};

constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}
inline constexpr std::uint32_t kFourCcBgra = fourcc('B', 'G', 'R', 'A');
inline constexpr std::uint32_t kFourCcUyvy = fourcc('U', 'Y', 'V', 'Y');
inline constexpr int kFrameFormatProgressive = 1;

using SendInstance = void*;

struct Api {
    bool (*initialize)();
    SendInstance (*send_create)(const SendCreateSettings*);
    void (*send_send_video_v2)(SendInstance, const VideoFrameV2*);
    void (*send_destroy)(SendInstance);
};

// Loads the runtime once per process, from (in this order) the application's own library
// folder, $NDI_RUNTIME_DIR_V6, /usr/local/lib and the system library path, under the names
// libndi.so.6 and libndi.so. Gives the entry points, or why they could not be had.
std::variant<const Api*, std::string> load();

} // namespace sivra::ndi::runtime
