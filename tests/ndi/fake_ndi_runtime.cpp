// Stand-in for the NDI runtime, built as libndi.so.6 in a folder of its own. Environment:
//   FAKE_NDI_FAIL_INITIALIZE=1  initialize answers false
//   FAKE_NDI_LOG=<file>         one line per call, for tests that drive another process
//   FAKE_NDI_KEEP=0             count frames without keeping copies (benchmarks)
//   FAKE_NDI_SEND_DELAY_MS=<n>  each video send takes n ms, like a slow network
//   FAKE_NDI_FRAME_FILE=<file>  the newest frame, replaced whole at every send: "FRAM", then
//                               FourCC, width, height, stride and a sequence number as 32-bit
//                               little-endian values, then stride x height pixel bytes
//   FAKE_NDI_FRAME_FILE_PIXELS=0  that file without the pixel bytes (benchmarks)
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <cstring>

#include "fake_ndi_runtime.hpp"

namespace {
struct SendCreate {
    const char* p_ndi_name;
    const char* p_groups;
    bool clock_video;
    bool clock_audio;
};
struct VideoFrame {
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

constexpr std::size_t kKeptFrames = 64;
int instance_token = 0;

FakeNdiRecord& record() {
    static FakeNdiRecord r;
    return r;
}

void log_line(const std::string& line) {
    const char* path = std::getenv("FAKE_NDI_LOG");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string fourcc_text(std::uint32_t v) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
void log_frame(const VideoFrame* f, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = sum * 131 + f->p_data[i];
    char head[64] = {0};
    for (std::size_t i = 0; i < size && i < 8; ++i) std::snprintf(head + 2 * i, 3, "%02x", f->p_data[i]);
    char line[256];
    std::snprintf(line, sizeof line, "frame %s %dx%d stride=%d rate=%d/%d aspect=%.4f format=%d head=%s sum=%llu",
                  fourcc_text(f->FourCC).c_str(), f->xres, f->yres, f->line_stride_in_bytes, f->frame_rate_N,
                  f->frame_rate_D, static_cast<double>(f->picture_aspect_ratio), f->frame_format_type, head,
                  static_cast<unsigned long long>(sum));
    log_line(line);
}
// Written to a side file and renamed over the old one, so a reader never sees half a frame.
void write_frame_file(const char* path, const VideoFrame* f, std::size_t size, std::uint64_t sequence) {
    const std::string tmp = std::string(path) + ".part";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) return;
    const std::uint32_t head[] = {f->FourCC, static_cast<std::uint32_t>(f->xres), static_cast<std::uint32_t>(f->yres),
                                  static_cast<std::uint32_t>(f->line_stride_in_bytes),
                                  static_cast<std::uint32_t>(sequence)};
    bool ok = std::fwrite("FRAM", 1, 4, out) == 4; // the host is little-endian, as the header says
    ok = ok && std::fwrite(head, sizeof head, 1, out) == 1;
    // Benchmarks need only the count: writing megabytes per frame would load the cores they measure.
    const char* pixels = std::getenv("FAKE_NDI_FRAME_FILE_PIXELS");
    const bool with_pixels = !(pixels && std::strcmp(pixels, "0") == 0);
    ok = ok && (!with_pixels || size == 0 || std::fwrite(f->p_data, size, 1, out) == 1);
    ok = std::fclose(out) == 0 && ok;
    if (ok) std::rename(tmp.c_str(), path);
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) FakeNdiRecord* fake_ndi_record() { return &record(); }

__attribute__((visibility("default"))) bool NDIlib_initialize() {
    std::lock_guard lock(record().mutex);
    record().initialize_calls += 1;
    log_line("initialize");
    const char* fail = std::getenv("FAKE_NDI_FAIL_INITIALIZE");
    return !(fail && std::strcmp(fail, "1") == 0);
}

__attribute__((visibility("default"))) void* NDIlib_send_create(const SendCreate* settings) {
    std::lock_guard lock(record().mutex);
    FakeNdiCreate c;
    c.name = settings->p_ndi_name ? settings->p_ndi_name : "";
    c.groups_null = settings->p_groups == nullptr;
    c.clock_video = settings->clock_video;
    c.clock_audio = settings->clock_audio;
    record().creates.push_back(c);
    log_line("create name=" + c.name + " groups=" + (c.groups_null ? "none" : "some") +
             " clock_video=" + (c.clock_video ? "1" : "0") + " clock_audio=" + (c.clock_audio ? "1" : "0"));
    return &instance_token;
}

__attribute__((visibility("default"))) void NDIlib_send_send_video_v2(void* instance, const VideoFrame* f) {
    if (instance != &instance_token) std::abort();
    if (const char* delay = std::getenv("FAKE_NDI_SEND_DELAY_MS"); delay && *delay) {
        log_line("send begins"); // for tests that look at what happens while it takes its time
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    }
    std::lock_guard lock(record().mutex);
    FakeNdiRecord& r = record();
    r.frames_seen += 1;
    const std::size_t size = static_cast<std::size_t>(f->line_stride_in_bytes) * static_cast<std::size_t>(f->yres);
    const char* log_path = std::getenv("FAKE_NDI_LOG");
    if (log_path && *log_path) log_frame(f, size);
    if (const char* frame_file = std::getenv("FAKE_NDI_FRAME_FILE"); frame_file && *frame_file)
        write_frame_file(frame_file, f, size, r.frames_seen);
    if (r.frames.size() >= kKeptFrames) return;
    if (const char* keep = std::getenv("FAKE_NDI_KEEP"); keep && std::strcmp(keep, "0") == 0) return;
    FakeNdiFrame copy;
    copy.fourcc = f->FourCC;
    copy.xres = f->xres;
    copy.yres = f->yres;
    copy.stride = f->line_stride_in_bytes;
    copy.rate_n = f->frame_rate_N;
    copy.rate_d = f->frame_rate_D;
    copy.aspect = f->picture_aspect_ratio;
    copy.format = f->frame_format_type;
    copy.timecode = f->timecode;
    copy.timestamp = f->timestamp;
    copy.metadata_null = f->p_metadata == nullptr;
    copy.pixels.assign(f->p_data, f->p_data + size);
    r.frames.push_back(std::move(copy));
}

__attribute__((visibility("default"))) void NDIlib_send_destroy(void*) { log_line("destroy"); }
}
