#pragma once
// What the test stand-in for the NDI runtime records. The stand-in exports the runtime's four
// entry points and keeps every call it gets; tests read it through fake_ndi_record().
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct FakeNdiFrame {
    std::uint32_t fourcc = 0;
    int xres = 0;
    int yres = 0;
    int stride = 0;
    int rate_n = 0;
    int rate_d = 0;
    float aspect = 0;
    int format = -1;
    std::int64_t timecode = -1;
    std::int64_t timestamp = -1;
    bool metadata_null = false;
    std::vector<std::uint8_t> pixels; // stride x yres bytes; kept for the first frames only
};

struct FakeNdiCreate {
    std::string name;
    bool groups_null = false;
    bool clock_video = false;
    bool clock_audio = true;
};

struct FakeNdiRecord {
    std::mutex mutex;
    int initialize_calls = 0;
    std::vector<FakeNdiCreate> creates;
    std::vector<FakeNdiFrame> frames;
    std::uint64_t frames_seen = 0;
};

using FakeNdiRecordFn = FakeNdiRecord* (*)();
