#pragma once
#include <string>

namespace sivra::main {

// NativeCaptureStatus as compact JSON: running, fps, frameCount, available (always true).
// The flag and counters are read without ordering.
std::string native_capture_status_json();

} // namespace sivra::main
